#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The code-and-password form shared by the password clocking and the administrator
// verification: two digit-only fields, "Aceptar" (enabled while the code is not blank) and the
// toolkit's Cancel. "Aceptar" runs the check first; the dialog closes as accepted only when the
// check lets it, otherwise it stays open for another try.
class DialogoCodigoClave : public QDialog {
    Q_OBJECT
public:
    using Verificacion = std::function<bool(const QString& codigo, const QString& clave)>;

    // An empty header leaves the header band out; glifo 0 shows no graphic.
    DialogoCodigoClave(QWidget* parent, const QString& titulo, const QString& cabecera = {}, char16_t glifo = 0);

    void setVerificacion(Verificacion verificacion);

    QLineEdit* campoCodigo() const { return campoCodigo_; }
    QLineEdit* campoClave() const { return campoClave_; }
    QPushButton* botonAceptar() const { return botonAceptar_; }

    // Enabled exactly while the code, without surrounding blanks, is not empty.
    static bool codigoAceptable(const QString& codigo);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void aceptar();

    QLineEdit* campoCodigo_ = nullptr;
    QLineEdit* campoClave_ = nullptr;
    QPushButton* botonAceptar_ = nullptr;
    Verificacion verificacion_;
};
