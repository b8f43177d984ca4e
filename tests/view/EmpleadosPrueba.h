#pragma once

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <memory>
#include <set>

#include "HiloFondo.h"
#include "MainAppEspia.h"
#include "PruebaGui.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/AdmsDAO.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "gestionusuarios/EmpleadosRegistradosOverviewController.h"
#include "gestionusuarios/EmpleadosTableModel.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

// The employee table over a fresh installation whose stored server address points to a
// scripted attendance server, with the session's server clock at a known moment. The screen
// is built as its loader builds it; its application object only records the loaders asked for.
class EmpleadosPrueba : public PruebaGui {
protected:
    using Controlador = EmpleadosRegistradosOverviewController;

    // 10 January 2024, 10:00:00: the server clock of every test.
    static QDateTime ahora() { return QDateTime(QDate(2024, 1, 10), QTime(10, 0, 0)); }
    static int64_t selloAhora() { return ahora().toMSecsSinceEpoch() / 1000; }

    void SetUp() override {
        PruebaGui::SetUp();
        servidor.responderPorDefecto(RespuestaGuion::ok());
        const auto lista = AdmsDAO().obtenerListaAdms();
        ASSERT_TRUE(lista && !lista->isEmpty());
        const std::shared_ptr<Adms> adms = lista->first();
        adms->setDireccion(servidor.direccion());
        adms->setPuerto(servidor.puerto());
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), adms).ok());
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(false);
        s.setFechaHoraServidor(ahora());
        s.setFechaHoraReloj(ahora());
    }

    void TearDown() override {
        // The pushes run on threads of their own; none may outlive the installation.
        EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(20)));
        ConductorDialogos::cerrarModalesRestantes();
        pantalla.reset();
        PruebaGui::TearDown();
    }

    // An employee as the screens store it; with a password it may clock with it.
    std::shared_ptr<Empleado> crear(int32_t codigo, const QString& nombres, const QString& apellidos,
                                    std::optional<QString> rut = std::nullopt, const QString& clave = QString(),
                                    int huellas = 0) {
        auto e = instalacion->insertarEmpleado(codigo, nombres, apellidos, rut);
        if (!clave.isEmpty()) {
            e->setClaveRegistro(clave);
            e->setUsaClave(true);
            EXPECT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
        }
        for (int i = 0; i < huellas; ++i) instalacion->insertarHuella(e, i);
        return e;
    }

    Controlador& abrir(Controlador::Colaboradores colaboradores = {}) {
        pantalla = std::make_unique<Controlador>(std::move(colaboradores));
        pantalla->setMainApp(&app);
        pantalla->resize(820, 500);
        pantalla->show();
        QApplication::setActiveWindow(pantalla.get());
        return *pantalla;
    }

    QTableView* tabla() const { return pantalla->getTabla(); }
    QPushButton* boton(const char* nombre) const {
        auto* b = pantalla->findChild<QPushButton*>(QString::fromLatin1(nombre));
        EXPECT_NE(b, nullptr) << nombre;
        return b;
    }
    QLineEdit* filtro(const char* nombre) const {
        auto* f = pantalla->findChild<QLineEdit*>(QString::fromLatin1(nombre));
        EXPECT_NE(f, nullptr) << nombre;
        return f;
    }

    // The codes of the rows on view, top to bottom.
    QList<int32_t> codigosVisibles() const {
        QList<int32_t> codigos;
        QAbstractItemModel* m = tabla()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            codigos.append(m->data(m->index(i, EmpleadosTableModel::kCodigo), EmpleadosTableModel::kValorRole).toInt());
        }
        return codigos;
    }
    int filaDe(int32_t codigo) const { return static_cast<int>(codigosVisibles().indexOf(codigo)); }
    QString celda(int32_t codigo, int columna) const {
        QAbstractItemModel* m = tabla()->model();
        return m->data(m->index(filaDe(codigo), columna)).toString();
    }
    bool marcado(int32_t codigo) const {
        QAbstractItemModel* m = tabla()->model();
        return m->data(m->index(filaDe(codigo), EmpleadosTableModel::kCheck), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    // A click on the row's check box, as the user gives it.
    void pulsarCasilla(int32_t codigo) {
        const int fila = filaDe(codigo);
        ASSERT_GE(fila, 0) << "no hay fila para el código " << codigo;
        const QRect celda = tabla()->visualRect(tabla()->model()->index(fila, EmpleadosTableModel::kCheck));
        QTest::mouseClick(tabla()->viewport(), Qt::LeftButton, {}, celda.center());
    }
    QList<int32_t> codigosMarcados() const {
        QList<int32_t> codigos;
        for (const auto& e : pantalla->getEmpleadosSeleccionados()) codigos.append(e->getCodigo());
        return codigos;
    }
    // Enabled state of registrarHuellas, editarInformacion, eliminarHuellas, eliminarEmpleado.
    QList<bool> acciones() const {
        return {boton("registrarHuellas")->isEnabled(), boton("editarInformacion")->isEnabled(),
                boton("eliminarHuellas")->isEnabled(), boton("eliminarEmpleado")->isEnabled()};
    }
    std::shared_ptr<Empleado> guardado(int32_t codigo) {
        auto e = EmpleadoDAO().obtenerEmpleadoPorCodigo(codigo);
        return e && e->getIdEmpleado() ? e : nullptr;
    }
    int64_t huellasGuardadas(const std::shared_ptr<Empleado>& e) {
        return HuellaDigitalDAO().obtenerMapIdEmpleadoCantHuellas().value(*e->getIdEmpleado(), 0);
    }
    // The operation-log lines the server got, in arrival order.
    QStringList lineasRecibidas() const {
        QStringList lineas;
        for (const auto& p : servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")))
            lineas.append(p.texto());
        return lineas;
    }
    bool esperarLineas(size_t cantidad) {
        return servidor.esperarPeticiones(cantidad, std::chrono::seconds(10)) && HiloFondo::esperarTodos(std::chrono::seconds(10));
    }

    static QList<bool> todas(bool v) { return {v, v, v, v}; }

    ServidorAsistenciaPrueba servidor;
    MainAppEspia app;
    std::unique_ptr<Controlador> pantalla;
};
