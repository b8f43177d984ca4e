#pragma once

#include <QDialog>

#include <memory>

class QPushButton;

namespace Ui {
class DialogoProbandoConexion;
}

// The wait while a new server address is tried: a turning indicator, the request to wait and
// one button, "Cancelar". exec() returns Rejected when the user cancelled (the button or the
// window's close) and kCerrado when the test closed it with cerrar().
class DialogoProbandoConexion : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCerrado = 2;

    explicit DialogoProbandoConexion(QWidget* parent = nullptr);
    ~DialogoProbandoConexion() override;

    QPushButton* botonCancelar() const { return cancelar; }
    void cerrar();

private:
    std::unique_ptr<Ui::DialogoProbandoConexion> ui;
    QPushButton* cancelar = nullptr;
};
