#pragma once

#include <QLabel>
#include <QString>

class QLineEdit;

// Texts that must be read whole, such as an employee's names (up to 40 characters of names and
// 40 of surnames).

// A label that shows all of its text: on one line while the room its layout gives it allows,
// otherwise wrapped between words over as many lines as the text needs. It asks its layout for
// the width of its longest line, so that it wraps only when that room is not there.
class EtiquetaEntera : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaEntera(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

namespace TextoEntero {

// Puts the text into the field with its beginning on view, should the field be too narrow for
// all of it (the toolkit shows the end of a text it puts into a field).
void poner(QLineEdit* campo, const QString& texto);

// The least width at which the field shows `texto` whole.
int anchoPara(const QLineEdit* campo, const QString& texto);

}  // namespace TextoEntero
