#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class DialogoPeriodos;
}

// The edit dialog of the three period starts of one automatic record-type rule: an hour and a
// minute field per period, "Aceptar" and the toolkit's Cancel. "Aceptar" first finishes the
// field being edited and asks the check given with setComprobacion; a refused check keeps the
// dialog open. The caller fills the fields and reads them back once it is accepted.
class DialogoPeriodos : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPeriodos = 3;

    explicit DialogoPeriodos(const QString& cabecera, QWidget* parent = nullptr);
    ~DialogoPeriodos() override;

    // k from 0 to 2.
    QLineEdit* hora(int k) const;
    QLineEdit* minuto(int k) const;
    QPushButton* botonAceptar() const { return aceptar; }

    void setComprobacion(std::function<bool()> comprobacion) { this->comprobacion = std::move(comprobacion); }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void alAceptar();

    std::unique_ptr<Ui::DialogoPeriodos> ui;
    QPushButton* aceptar = nullptr;
    std::function<bool()> comprobacion;
};
