#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class DialogoConfiguracionServidor;
}
class QLineEdit;
class QPushButton;

// The server address and port asked for when the terminal cannot reach its server at
// start-up. The texts are checked by the caller once the dialog is closed.
class DialogoConfiguracionServidor : public QDialog {
    Q_OBJECT
public:
    DialogoConfiguracionServidor(const QString& direccion, const QString& puerto,
                                 QWidget* parent = nullptr);
    ~DialogoConfiguracionServidor() override;

    QString direccion() const;
    QString puerto() const;
    void setPuerto(const QString& puerto);

    QLineEdit* campoDireccion() const;
    QLineEdit* campoPuerto() const;
    QPushButton* botonGuardar() const { return guardar_; }
    QPushButton* botonCancelar() const { return cancelar_; }

private:
    std::unique_ptr<Ui::DialogoConfiguracionServidor> ui_;
    QPushButton* guardar_ = nullptr;
    QPushButton* cancelar_ = nullptr;
};
