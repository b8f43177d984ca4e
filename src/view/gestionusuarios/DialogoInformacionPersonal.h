#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "bean/json/BuscaRutBean.h"

class Empleado;
class Pais;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class DialogoInformacionPersonal;
}

// The personal-data dialog "Información personal" of one employee of the employee table:
// identity number or passport, names, surnames, privileges and password. It checks the
// identifier fields as they lose focus and fills the names from the cloud lookup for
// Chilean numbers; "Aceptar" closes it only when the owner's validation lets it. It writes
// nothing itself: the owner reads the fields once it closes with "Aceptar".
class DialogoInformacionPersonal : public QDialog {
    Q_OBJECT

public:
    struct Opciones {
        std::shared_ptr<Pais> pais;  // the terminal's country (label and identifier rule)
        bool usaMayus = false;       // names from the cloud lookup are formatted with it
        // Whether another employee holds the new identifier (new, current).
        std::function<bool(const QString&, const QString&)> rutRegistrado;
        // The cloud person lookup; asked only for Chilean numbers.
        std::function<std::optional<BuscaRutBean>(const QString&)> consultaRut;
        // Runs when "Aceptar" is pressed; true lets the dialog close.
        std::function<bool()> validar;
    };

    static constexpr const char* kTextoPermitido = "Permitido";
    static constexpr const char* kTextoAdministrador = "Administrador";
    static constexpr const char* kTextoPasaporte = "Pasaporte";

    DialogoInformacionPersonal(const std::shared_ptr<Empleado>& empleado, Opciones opciones,
                               QWidget* parent = nullptr);
    ~DialogoInformacionPersonal() override;

    QLineEdit* getCampoIdentificador() const;
    QLineEdit* getCampoPasaporte() const;
    QLineEdit* getCampoNombres() const;
    QLineEdit* getCampoApellidos() const;
    QLineEdit* getCampoClave() const;
    QLineEdit* getCampoConfirmacion() const;
    QComboBox* getTipoIdentificacion() const;
    QComboBox* getPrivilegios() const;
    QComboBox* getUsoClave() const;
    QPushButton* getBotonAceptar() const { return aceptar; }
    std::shared_ptr<Pais> getPais() const { return opciones.pais; }
    // The owner's validation, when it needs the dialog itself.
    void setValidacion(std::function<bool()> validar) { opciones.validar = std::move(validar); }

    // The national identifier field is the one on view (else the passport field).
    bool isIdentificadorMostrado() const { return identificadorMostrado; }
    bool isClavePermitida() const;
    bool isAdministrador() const;
    // The name of the country's identity number, upper-cased ("RUT").
    QString getNombreIdentificador() const { return nombreIdentificador; }

    // The red frame of an invalid field, or the field's own look.
    static void marcar(QLineEdit* campo, bool invalido);
    static bool isMarcado(const QLineEdit* campo);

    // What leaving each identifier field does (the focus rules).
    void alSalirIdentificador();
    void alSalirPasaporte();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void mostrarIdentificador(bool nacional);
    void handleAceptar();

    std::unique_ptr<Ui::DialogoInformacionPersonal> ui;
    Opciones opciones;
    QString rutActual;
    QString nombreIdentificador;
    bool identificadorMostrado = true;
    QPushButton* aceptar = nullptr;
};
