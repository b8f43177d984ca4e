#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class DialogoVerificacionAdministrador;
}
class QLineEdit;
class QPushButton;

// Asks for an administrator's code and numeric password before the server settings are
// changed or the terminal starts offline. An administrator's finger on the reader closes
// it from outside.
class DialogoVerificacionAdministrador : public QDialog {
    Q_OBJECT
public:
    enum class Tipo { ConfiguracionServidor, InicioOffline };

    explicit DialogoVerificacionAdministrador(Tipo tipo, QWidget* parent = nullptr);
    ~DialogoVerificacionAdministrador() override;

    // Every press of the OK button is put to this check first; false keeps the dialog open
    // with what was typed.
    void setValidacion(std::function<bool(const QString& codigo, const QString& clave)> validacion);

    Tipo tipo() const { return tipo_; }
    QLineEdit* campoCodigo() const;
    QLineEdit* campoClave() const;
    QPushButton* botonAceptar() const { return aceptar_; }
    QPushButton* botonCancelar() const { return cancelar_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void pedirAceptar();

    std::unique_ptr<Ui::DialogoVerificacionAdministrador> ui_;
    Tipo tipo_;
    QPushButton* aceptar_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    std::function<bool(const QString&, const QString&)> validacion_;
};
