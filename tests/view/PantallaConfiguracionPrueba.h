#pragma once

#include "MainAppEspia.h"
#include "PruebaGui.h"

#include <QAbstractButton>
#include <QStringList>
#include <QTest>

#include <memory>

// The window without its start-up connection screen: its handshake task would go on behind the
// screen under test (and reach a server address the test has just saved).
class MainAppSinConexionInicial : public MainAppEspia {
public:
    using MainAppEspia::MainAppEspia;
    void showConexionServidorOverview() override {}
};

// Base of the tests of the configuration screens: the real window, and each screen opened
// from the configuration menu as its callers open it (history "L", "M", "CO", code).
class PantallaConfiguracionPrueba : public PruebaGui {
protected:
    void SetUp() override {
        PruebaGui::SetUp();
        app = std::make_unique<MainAppSinConexionInicial>();
        app->start();
    }
    void TearDown() override {
        app.reset();
        PruebaGui::TearDown();
    }

    // The screen's controller; null when the loader left another screen on view.
    template <class Controlador>
    Controlador* abrir(const QString& codigo, void (MainApp::*cargador)()) {
        app->setSecuenciaVistas({QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("CO"), codigo});
        (app.get()->*cargador)();
        app->llamadas.clear();
        return qobject_cast<Controlador*>(app->getPantallaCentral());
    }

    // A click whose handler waits inside dialogs answered beforehand.
    ::testing::AssertionResult pulsarYResponder(QAbstractButton* boton) {
        if (!boton) return ::testing::AssertionFailure() << "no hay botón";
        QTest::mouseClick(boton, Qt::LeftButton);
        if (!dialogos.esperar()) return ::testing::AssertionFailure() << "quedaron diálogos sin responder";
        return ::testing::AssertionSuccess();
    }

    // The back of a screen that went back to the configuration menu.
    bool volvioAlMenu() const {
        return app->getSecuenciaVistas() == QStringList{"L", "M", "CO"} &&
               app->llamadas == QStringList{"showConfiguracionOverview"};
    }

    std::unique_ptr<MainAppEspia> app;
};
