/*
 * Each override notes its own name in llamadas and then calls the MainApp loader it overrides, so
 * the real screen change still takes place. Loaders that carry an employee use the longer anotar,
 * which also keeps that employee and the fingerprints for a test to compare. Nothing here clears
 * the record: the list of names grows over the object's life, while the received data is replaced
 * by the next call that brings some.
 */
#pragma once

#include "MainApp.h"

#include <QStringList>

// The application object with every loader recorded (name, in call order) before it runs, so
// tests see which screen a handler or a back asked for, whether that screen exists yet or not.
class MainAppEspia : public MainApp {
public:
    using MainApp::MainApp;

    // Both overloads of a loader leave the same text here, so the name alone does not tell whether
    // data came with the call.
    QStringList llamadas;
    // Shares ownership with the caller, so later changes to that employee show here too. It is
    // null before any call with data and also after one that passed null; conDatos separates the
    // two.
    std::shared_ptr<Empleado> empleadoRecibido;
    ListaHuellas huellasRecibidas;
    // Turns true at the first call with data and stays true: a later call without data leaves it
    // and both fields above untouched.
    bool conDatos = false;

    // The qualified MainApp:: call skips virtual dispatch; a plain call would come back to this
    // override and recurse without end.
    void showLoginOverview() override { anotar("showLoginOverview"); MainApp::showLoginOverview(); }
    void showMenuOverview() override { anotar("showMenuOverview"); MainApp::showMenuOverview(); }
    void showGestionEmpleadosOverviewController() override {
        anotar("showGestionEmpleadosOverviewController");
        MainApp::showGestionEmpleadosOverviewController();
    }
    void showEmpleadosRegistradosOverviewController() override {
        anotar("showEmpleadosRegistradosOverviewController");
        MainApp::showEmpleadosRegistradosOverviewController();
    }
    void showNuevoEmpleadoEROverviewController() override {
        anotar("showNuevoEmpleadoEROverviewController");
        MainApp::showNuevoEmpleadoEROverviewController();
    }
    void showNuevoEmpleadoEROverviewController(const std::shared_ptr<Empleado>& e, const ListaHuellas& h) override {
        anotar("showNuevoEmpleadoEROverviewController", e, h);
        MainApp::showNuevoEmpleadoEROverviewController(e, h);
    }
    void showNuevoEmpleadoGEOverviewController() override {
        anotar("showNuevoEmpleadoGEOverviewController");
        MainApp::showNuevoEmpleadoGEOverviewController();
    }
    void showNuevoEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& e, const ListaHuellas& h) override {
        anotar("showNuevoEmpleadoGEOverviewController", e, h);
        MainApp::showNuevoEmpleadoGEOverviewController(e, h);
    }
    void showRegistrarEmpleadoEROverviewController(const std::shared_ptr<Empleado>& e,
                                                   const ListaHuellas& h) override {
        anotar("showRegistrarEmpleadoEROverviewController", e, h);
        MainApp::showRegistrarEmpleadoEROverviewController(e, h);
    }
    void showRegistrarEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& e,
                                                   const ListaHuellas& h) override {
        anotar("showRegistrarEmpleadoGEOverviewController", e, h);
        MainApp::showRegistrarEmpleadoGEOverviewController(e, h);
    }
    void showRegistrarHuellasOverviewController(const std::shared_ptr<Empleado>& e) override {
        // No fingerprints come with this call, so {} replaces whatever list an earlier call left
        // in huellasRecibidas.
        anotar("showRegistrarHuellasOverviewController", e, {});
        MainApp::showRegistrarHuellasOverviewController(e);
    }
    void showRegistrosAsistencia() override { anotar("showRegistrosAsistencia"); MainApp::showRegistrosAsistencia(); }
    void showRegistrosGuardados() override { anotar("showRegistrosGuardados"); MainApp::showRegistrosGuardados(); }
    void showInfoServidorOverview() override {
        anotar("showInfoServidorOverview");
        MainApp::showInfoServidorOverview();
    }
    void showConfiguracionOverview() override {
        anotar("showConfiguracionOverview");
        MainApp::showConfiguracionOverview();
    }
    void showAdms() override { anotar("showAdms"); MainApp::showAdms(); }
    void showFichajeDuplicado() override { anotar("showFichajeDuplicado"); MainApp::showFichajeDuplicado(); }
    void showEstadoAutomatico() override { anotar("showEstadoAutomatico"); MainApp::showEstadoAutomatico(); }
    void showActivarModoOffline() override { anotar("showActivarModoOffline"); MainApp::showActivarModoOffline(); }
    void showConexionServidorOverview() override {
        anotar("showConexionServidorOverview");
        MainApp::showConexionServidorOverview();
    }
    void showPrincipalOverview() override { anotar("showPrincipalOverview"); MainApp::showPrincipalOverview(); }
    void showFooterInfoOverview() override { anotar("showFooterInfoOverview"); MainApp::showFooterInfoOverview(); }

private:
    void anotar(const char* nombre) { llamadas.append(QString::fromLatin1(nombre)); }
    void anotar(const char* nombre, const std::shared_ptr<Empleado>& e, const ListaHuellas& h) {
        anotar(nombre);
        conDatos = true;
        empleadoRecibido = e;
        huellasRecibidas = h;
    }
};
