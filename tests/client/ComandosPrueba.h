#pragma once

// What the command tests share: the reader's templates, the command texts, a clocking screen
// that counts whom it took a finger for, and the fixture over a scripted server.

#include "CarpetasPrueba.h"
#include "BibliotecaLector.h"
#include "ClienteConexion.h"
#include "EntornoCliente.h"
#include "EstadoSensorCodes.h"
#include "FS.h"
#include "PantallaMarcacion.h"
#include "PulsacionLector.h"
#include "SpoolPrueba.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "util/DatosRedUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}
inline void PrintTo(const QStringList& lista, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < lista.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(lista.at(i), os);
    }
    *os << ']';
}

inline const QString kInfoFinal = QStringLiteral("\nFWVersion=Ver 0.0.1 Nov 2016\n~ZKFPVersion=10");

// One press of a finger on the simulated reader, as the library's template.
inline QByteArray plantillaDe(const std::string& dedo) {
    const std::vector<QByteArray> p = PulsacionLector::plantillas({dedo});
    EXPECT_EQ(p.size(), 1u) << "the reader gave no template of " << dedo;
    return p.empty() ? QByteArray() : p.front();
}

inline QString base64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }

// "DATA_PC FP" for a finger of the simulated reader.
inline QByteArray comandoHuella(int id, int pin, int numero, const QByteArray& plantilla) {
    return "C:" + QByteArray::number(id) + ":DATA_PC FP PIN=" + QByteArray::number(pin) +
           "\tFID=" + QByteArray::number(numero) + "\tSize=" + QByteArray::number(plantilla.size()) +
           "\tValid=1\tTMP=" + plantilla.toBase64();
}

inline QByteArray comandoUsuario(int id, int pin, const QByteArray& nombre) {
    return "C:" + QByteArray::number(id) + ":DATA_PC USER PIN=" + QByteArray::number(pin) +
           "\tNombre=" + nombre + "\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1";
}

inline bool esperarHasta(const std::function<bool()>& condicion, int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > ms) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The clocking screen's road for a finger: the reader's match, then the session map from the
// matched id to the fingerprint and its employee. Runs on the capture thread.
class MarcacionDoble : public PantallaMarcacion {
public:
    void mostrarValidandoRegistro() override {}
    void huellaAVerificar(const QByteArray& plantilla, const QString&) override {
        const int32_t id = VariablesSesion::getFS().buscarHuellaEnMemoria(plantilla);
        int32_t codigo = 0;
        if (id > 0) {
            const auto h = VariablesSesion::getInstance().getHuellasMapBD().value(id);
            if (h && h->getEmpleado()) codigo = h->getEmpleado()->getCodigo();
        }
        std::lock_guard lock(m_);
        codigos_.push_back(codigo);
    }
    void verificarAdmin(const QByteArray&, const QString&) override {}

    size_t cantidad() {
        std::lock_guard lock(m_);
        return codigos_.size();
    }
    int32_t ultimo() {
        std::lock_guard lock(m_);
        return codigos_.empty() ? -1 : codigos_.back();
    }

private:
    std::mutex m_;
    std::vector<int32_t> codigos_;
};

// A client that lets the test act after each reply of an execution (numbered from 1), as the
// screens do meanwhile on the GUI thread.
class ClienteConPausas : public ClienteConexion {
public:
    explicit ClienteConPausas(std::function<void(int)> trasRespuesta)
        : trasRespuesta_(std::move(trasRespuesta)) {}
    bool responderOK(int32_t id, const QString& palabra) override {
        const bool r = ClienteConexion::responderOK(id, palabra);
        trasRespuesta_(++respuestas_);
        return r;
    }
    QString responderError(int32_t id, const QString& palabra, int32_t codigo) override {
        QString r = ClienteConexion::responderError(id, palabra, codigo);
        trasRespuesta_(++respuestas_);
        return r;
    }

private:
    std::function<void(int)> trasRespuesta_;
    int respuestas_ = 0;
};

inline QByteArray comandoClave(int id, int pin, const QByteArray& clave) {
    return "C:" + QByteArray::number(id) + ":DATA_PC USER PIN=" + QByteArray::number(pin) +
           "\tNombre=Eva\tApellido=Paz\tPri=0\tPasswd=" + clave + "\tUsePasswd=1\tRut=\tIsRut=0\tDesk=1";
}


class Comandos : public ::testing::Test {
protected:
    void SetUp() override {
        // A cache of its own: ids of an earlier installation must not be found here.
        VariablesSesion::getFS().freeBD();
        sesion.setHuellasListBD(VariablesSesion::ListaHuellas());
        sesion.setHuellasMapBD({});
        sesion.setUsaMayus(false);
    }

    void TearDown() override {
        sesion.setAlRecargarHuellas({});
        FS& fs = VariablesSesion::getFS();
        fs.setAlLlenarCache({});
        fs.setEstado_identificando(false);
        if (fs.getDispositivo() != 0) fs.FreeSensor();
        fs.setLoginOverview(nullptr);
    }

    // The clocking screen at rest, as it opens: the session's reader open, the session
    // reloaded (`duranteLaRecarga` runs between the read of the database and the replacement
    // of the session's collections) and the cache filled from the session list (`duranteElLlenado`
    // runs between the read of that list and the adding of its templates). Templates of
    // plantillaDe must be taken before: it uses the same library.
    void abrirMarcacion(std::function<void()> duranteLaRecarga = {},
                        std::function<void()> duranteElLlenado = {}) {
        ASSERT_TRUE(QDir(entorno.instalacion.ruta()).mkpath(QStringLiteral("spool")));
        FS& fs = VariablesSesion::getFS();
        ASSERT_EQ(fs.iniciarFS(), EstadoSensorCodes::INICIADO);
        sesion.setAlRecargarHuellas(std::move(duranteLaRecarga));
        sesion.iniciarSesion();
        sesion.setAlRecargarHuellas({});
        llenarUnaVez(std::move(duranteElLlenado));
        fs.cargarTemplatesDeSesion();
        fs.setLoginOverview(&marcacion);
        fs.setVistaActiva(FS::VISTA_LOGIN);
        fs.setEstado_identificando(true);
    }

    // The reader opened again and filled from the session list, as the screens that open it
    // do (the administrator check of the clocking screen reloads it from there too).
    void reabrirLectorDesdeLaSesion() {
        FS& fs = VariablesSesion::getFS();
        fs.FreeSensor();
        ASSERT_EQ(fs.iniciarFS(), EstadoSensorCodes::INICIADO);
        fs.cargarTemplatesDeSesion();
    }

    // `durante` runs in the next fill of the reader's cache only (fills it starts run without it).
    static void llenarUnaVez(std::function<void()> durante) {
        FS& fs = VariablesSesion::getFS();
        if (!durante) {
            fs.setAlLlenarCache({});
            return;
        }
        fs.setAlLlenarCache([&fs, durante = std::move(durante)] {
            fs.setAlLlenarCache({});
            durante();
        });
    }

    // Whom the clocking screen takes this finger for: the employee's code, 0 for nobody.
    int32_t marcar(const std::string& dedo) {
        const size_t antes = marcacion.cantidad();
        EXPECT_TRUE(
            SpoolPrueba::pulsar(QDir(entorno.instalacion.ruta()).filePath(QStringLiteral("spool")), dedo));
        if (!esperarHasta([&] { return marcacion.cantidad() > antes; }, 15000)) {
            ADD_FAILURE() << "the reader never handed over the press of " << dedo;
            return -1;
        }
        return marcacion.ultimo();
    }

    // Polls the given reply and runs what it queued; the bodies posted on devicecmd.
    QStringList ejecutar(const QByteArray& cola) { return ejecutar(cola, cliente); }
    QStringList ejecutar(const QByteArray& cola, ClienteConexion& cliente) {
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(cola));
        entorno.servidor.olvidarPeticiones();
        cliente.consultarComandosAEjecutar();
        EXPECT_EQ(cliente.ejecutarComandos(), 0);
        EXPECT_TRUE(cliente.getComandos().isEmpty());
        EXPECT_FALSE(sesion.isSyncronizando());
        QStringList cuerpos;
        for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/devicecmd")) {
            EXPECT_EQ(p.objetivo, "/iclock/devicecmd?SN=TEST-0001");
            EXPECT_EQ(p.cabecera("Content-Type"), QStringLiteral("text/plain; charset=UTF-8"));
            cuerpos << p.texto();
        }
        return cuerpos;
    }

    std::shared_ptr<Empleado> empleado(int32_t codigo) { return EmpleadoDAO().obtenerEmpleadoPorCodigo(codigo); }
    QList<std::shared_ptr<HuellaDigital>> huellasDe(const std::shared_ptr<Empleado>& e) {
        return HuellaDigitalDAO().obtenerHuellasDeEmpleado(e).value_or(QList<std::shared_ptr<HuellaDigital>>());
    }
    // The employee's fingers as "number:name", the name its template has in `nombres` ("?"
    // for none), sorted. The session holds each as the database does.
    QStringList dedosDe(const std::shared_ptr<Empleado>& e, const std::map<QByteArray, QString>& nombres) {
        QStringList d;
        for (const auto& h : huellasDe(e)) {
            const auto nombre = nombres.find(h->getTemplateByte());
            d << QString::number(h->getNumero()) + ":" +
                     (nombre == nombres.end() ? QStringLiteral("?") : nombre->second);
            const auto enSesion = sesion.getHuellasMapBD().value(*h->getIdHuellaDigital());
            EXPECT_TRUE(enSesion && enSesion->getTemplateByte() == h->getTemplateByte() &&
                        enSesion->getNumero() == h->getNumero() && enSesion->getEmpleado() &&
                        enSesion->getEmpleado()->getCodigo() == e->getCodigo())
                << "the session does not hold finger " << h->getNumero() << " of " << e->getCodigo();
        }
        d.sort();
        return d;
    }

    EntornoCliente entorno;
    ClienteConexion cliente;
    VariablesSesion& sesion = VariablesSesion::getInstance();
    MarcacionDoble marcacion;
};
