#include "BibliotecaLector.h"
#include "ClienteConexion.h"
#include "EntornoCliente.h"
#include "FS.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "util/DatosRedUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kInfoFinal = QStringLiteral("\nFWVersion=Ver 0.0.1 Nov 2016\n~ZKFPVersion=10");

// One press of a finger on the simulated reader, as the library's template.
QByteArray plantillaDe(const std::string& dedo) {
    static std::shared_ptr<BibliotecaLector> lib = BibliotecaLector::cargar(BibliotecaLector::rutaPorDefecto(), nullptr);
    EXPECT_TRUE(lib);
    if (!lib) return {};
    QTemporaryDir spool;
    lib->Configure("spool", QFile::encodeName(spool.path()).constData());
    lib->Configure("noDevice", "0");
    lib->Configure("readFailureEvery", "0");
    {
        QFile f(QDir(spool.path()).filePath(".p"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(dedo + "\n"));
    }
    QFile::rename(QDir(spool.path()).filePath(".p"), QDir(spool.path()).filePath("p"));
    lib->Init();
    const int64_t d = lib->OpenDevice(0);
    int32_t valor = 0, tam[1] = {4};
    lib->GetParameters(d, LHD_PARAM_IMAGE_WIDTH, reinterpret_cast<uint8_t*>(&valor), tam);
    const int32_t ancho = valor;
    tam[0] = 4;
    lib->GetParameters(d, LHD_PARAM_IMAGE_HEIGHT, reinterpret_cast<uint8_t*>(&valor), tam);
    std::vector<uint8_t> imagen(static_cast<size_t>(ancho) * static_cast<size_t>(valor));
    std::vector<uint8_t> plantilla(LHD_TEMPLATE_MAX);
    int32_t largo[1] = {LHD_TEMPLATE_MAX};
    const int32_t r = lib->AcquireFingerprint(d, imagen.data(), plantilla.data(), largo);
    lib->CloseDevice(d);
    lib->Configure("spool", nullptr);
    EXPECT_EQ(r, 0);
    return QByteArray(reinterpret_cast<const char*>(plantilla.data()), largo[0]);
}

QString base64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }

}  // namespace

class Comandos : public ::testing::Test {
protected:
    void SetUp() override {
        // A cache of its own: ids of an earlier installation must not be found here.
        VariablesSesion::getFS().freeBD();
        sesion.setHuellasListBD(VariablesSesion::ListaHuellas());
        sesion.setHuellasMapBD({});
        sesion.setUsaMayus(false);
    }

    // Polls the given reply and runs what it queued; the bodies posted on devicecmd.
    QStringList ejecutar(const QByteArray& cola) {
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

    EntornoCliente entorno;
    ClienteConexion cliente;
    VariablesSesion& sesion = VariablesSesion::getInstance();
};

TEST_F(Comandos, ConsultaLlevaCuentasEIpYCuentaLineas) {
    auto e = entorno.instalacion.insertarEmpleado(1);
    entorno.instalacion.insertarEmpleado(2);
    entorno.instalacion.insertarHuella(e, 0);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    struct Caso {
        QByteArray cuerpo;
        int32_t resultado;
        int comandos;
    };
    const Caso casos[] = {
        {"OK", 0, 0},
        {"", 0, 0},
        {"OK\n", 1, 0},
        {"C:12:INFO_PC\nC:13:CHECK_PC\n\n\n", 2, 2},
        {"C:12:INFO_PC\r\nC:13\nX:14:CHECK_PC:extra\n", 3, 2},
    };
    for (const Caso& c : casos) {
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(c.cuerpo));
        entorno.servidor.olvidarPeticiones();
        ClienteConexion nuevo;
        EXPECT_EQ(nuevo.consultarComandosAEjecutar(), c.resultado) << c.cuerpo.constData();
        EXPECT_EQ(nuevo.getComandos().size(), c.comandos) << c.cuerpo.constData();
        EXPECT_FALSE(sesion.isSyncronizando());
        const auto p = entorno.servidor.peticiones("GET", "/iclock/getrequest");
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].objetivo, "/iclock/getrequest?SN=TEST-0001&INFO=Ver%200.0.1%20Nov%202016,2,1,1," +
                                     *DatosRedUtil::direccionIpLocal() + ",10,0,0,1");
    }
    ClienteConexion otro;
    entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok("C:14:CHECK_PC:x\n"));
    otro.consultarComandosAEjecutar();
    ASSERT_EQ(otro.getComandos().size(), 1);
    EXPECT_EQ(otro.getComandos()[0].id, 14);
    EXPECT_EQ(otro.getComandos()[0].comando, "CHECK_PC");  // a ":" cuts the text
}

TEST_F(Comandos, ConsultaFallidaConservaLoEncoladoYBajaLaBandera) {
    entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok("C:12:INFO_PC\nC:x:CHECK_PC\nC:13:CHECK_PC\n"));
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), -1);
    ASSERT_EQ(cliente.getComandos().size(), 1);
    EXPECT_EQ(cliente.getComandos()[0].id, 12);
    EXPECT_FALSE(sesion.isSyncronizando());

    RespuestaGuion corte;
    corte.cortarConexion = true;
    entorno.servidor.responder("/iclock/getrequest", corte);
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), -1);
    EXPECT_FALSE(sesion.isSyncronizando());
    // An answer other than 200 is still read.
    entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::conEstado(500, "OK"));
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), 0);
}

TEST_F(Comandos, InfoCheckYDesconocido) {
    const QStringList cuerpos = ejecutar("C:12:INFO_PC\nC:13:CHECK_PC\nC:14:REBOOT\n");
    ASSERT_EQ(cuerpos.size(), 3);
    EXPECT_TRUE(cuerpos[0].startsWith("ID=12&Return=0&CMD=INFO_PC\n~Platform=VIZIZ\nIPAddress=")) << cuerpos[0].toStdString();
    EXPECT_TRUE(cuerpos[0].endsWith(kInfoFinal));
    EXPECT_EQ(cuerpos[1], "ID=13&Return=0&CMD=CHECK_PC");
    EXPECT_EQ(cuerpos[2], "ID=14&Return=-1002&CMD=UNKNOWN CMD");
}

TEST(BloqueInfoPC, SoloValoresConocidosYNoEnBlanco) {
    const QString cuerpo = "ID=1&Return=0&CMD=INFO_PC";
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString("10.0.0.5"), QString("8.8.8.8"), QString("10.0.0.1")),
              cuerpo + "\n~Platform=VIZIZ\nIPAddress=10.0.0.5\nDNS=8.8.8.8\nGATEIPAddress=10.0.0.1" + kInfoFinal);
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString("10.0.0.5"), std::nullopt, std::nullopt),
              cuerpo + "\n~Platform=VIZIZ\nIPAddress=10.0.0.5" + kInfoFinal);
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString(" "), QString(""), std::nullopt),
              cuerpo + "\n~Platform=VIZIZ" + kInfoFinal);
}

TEST_F(Comandos, DataPcUserCreaYActualiza) {
    sesion.setUsaMayus(true);
    QStringList cuerpos = ejecutar("C:20:DATA_PC USER PIN=55\tNombre=josé luis\tApellido=núñez\tPri=14\tPasswd=4321"
                                   "\tUsePasswd=1\tRut=11111111-1\tIsRut=1\tDesk=1\n");
    ASSERT_EQ(cuerpos, QStringList{"ID=20&Return=0&CMD=DATA"});
    auto e = empleado(55);
    ASSERT_TRUE(e->getIdEmpleado());
    EXPECT_EQ(e->getNombres(), QStringLiteral("JOSÉ LUIS"));
    EXPECT_EQ(e->getApellidos(), QStringLiteral("NÚÑEZ"));
    EXPECT_TRUE(e->isAdministradorReloj());
    EXPECT_EQ(e->getClaveRegistro(), QStringLiteral("4321"));
    EXPECT_TRUE(e->isUsaClave());
    EXPECT_EQ(e->getRut(), QStringLiteral("11111111-1"));
    EXPECT_TRUE(e->isRut());
    EXPECT_EQ(e->getOpstamp(), 1000);
    EXPECT_FALSE(e->isPendiente());
    EXPECT_FALSE(e->isNuevo());

    // The session's fingerprints of the employee follow the change.
    auto h = entorno.instalacion.insertarHuella(e, 0);
    sesion.iniciarSesion();
    sesion.setUsaMayus(false);
    cuerpos = ejecutar("C:21:DATA_PC USER PIN=55\tNombre=Ana\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=P123"
                       "\tIsRut=0\tDesk=1\n");
    ASSERT_EQ(cuerpos, QStringList{"ID=21&Return=0&CMD=DATA"});
    e = empleado(55);
    EXPECT_EQ(e->getNombres(), QStringLiteral("Ana"));
    EXPECT_FALSE(e->isAdministradorReloj());
    EXPECT_EQ(e->getClaveRegistro(), QString());
    EXPECT_FALSE(e->isUsaClave());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);
    const auto mapa = sesion.getHuellasMapBD();
    ASSERT_TRUE(mapa.contains(*h->getIdHuellaDigital()));
    EXPECT_EQ(mapa.value(*h->getIdHuellaDigital())->getEmpleado()->getNombres(), QStringLiteral("Ana"));
    ASSERT_TRUE(sesion.getHuellasListBD());
    EXPECT_EQ(sesion.getHuellasListBD()->size(), 1);

    // Nothing the pending send would upload back.
    EXPECT_TRUE(EmpleadoDAO().obtenerEmpleadosPendientes()->isEmpty());
}

TEST_F(Comandos, DataPcUserQueNoCalzaNoTieneRespuesta) {
    const QByteArray nombre41(41, 'a');
    const QStringList cuerpos =
        ejecutar("C:22:DATA_PC USER PIN=56\tNombre=" + nombre41 + "\tApellido=b\tPri=0\tPasswd=\tUsePasswd=0\tRut="
                 "\tIsRut=0\tDesk=1\nC:23:DATA_PC USER PIN=57\tNombre=x\n");
    EXPECT_TRUE(cuerpos.isEmpty());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0);
}

TEST_F(Comandos, DataPcFp) {
    auto ana = entorno.instalacion.insertarEmpleado(1, "Ana", "Paz");
    auto luis = entorno.instalacion.insertarEmpleado(2, "Luis", "Rey");
    const QByteArray indiceAna = plantillaDe("ana-indice");
    const QByteArray pulgarLuis = plantillaDe("luis-pulgar");
    auto guardada = entorno.instalacion.insertarHuella(ana, 3, indiceAna);

    QStringList cuerpos = ejecutar(
        "C:30:DATA_PC FP PIN=2\tFID=1\tSize=" + QByteArray::number(pulgarLuis.size()) + "\tValid=1\tTMP=" +
        base64(pulgarLuis).toLatin1() +
        "\nC:31:DATA_PC FP PIN=2\tFID=1\tSize=9\tValid=1\tTMP=%%%\nC:32:DATA_PC FP PIN=9\tFID=1\tSize=1\tValid=1\tTMP=QQ==\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=30&Return=0&CMD=DATA", "ID=31&Return=-12&CMD=DATA", "ID=32&Return=-10&CMD=DATA"}));
    auto deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 1);
    EXPECT_EQ(deLuis[0]->getNumero(), 1);
    EXPECT_EQ(deLuis[0]->getTemplateByte(), pulgarLuis.left(deLuis[0]->getTemplateByte().size()));
    EXPECT_EQ(deLuis[0]->getOpstamp(), 1000);
    EXPECT_FALSE(deLuis[0]->isPendiente());
    EXPECT_TRUE(sesion.getHuellasMapBD().contains(*deLuis[0]->getIdHuellaDigital()));
    EXPECT_GT(VariablesSesion::getFS().buscarHuellaEnMemoria(pulgarLuis), 0);

    // The same finger number again updates that fingerprint instead of adding one.
    const QByteArray otroPulgar = plantillaDe("luis-otro");
    cuerpos = ejecutar("C:33:DATA_PC FP PIN=2\tFID=1\tSize=77\tValid=1\tTMP=" + base64(otroPulgar).toLatin1() + "\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=33&Return=0&CMD=DATA"});
    deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 1);
    EXPECT_EQ(deLuis[0]->getSize(), 77);
    EXPECT_EQ(deLuis[0]->getTemplateStr(), base64(otroPulgar));

    // Ana's finger sent for Luis moves to Luis and keeps its own number and template.
    const QByteArray indiceAnaOtraVez = plantillaDe("ana-indice");
    cuerpos = ejecutar("C:34:DATA_PC FP PIN=2\tFID=5\tSize=1\tValid=1\tTMP=" + base64(indiceAnaOtraVez).toLatin1() + "\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=34&Return=0&CMD=DATA"});
    EXPECT_TRUE(huellasDe(ana).isEmpty());
    deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 2);
    const auto movida = deLuis[0]->getNumero() == 3 ? deLuis[0] : deLuis[1];
    EXPECT_EQ(movida->getNumero(), 3);
    EXPECT_EQ(movida->getTemplateByte(), indiceAna);
    EXPECT_NE(movida->getIdHuellaDigital(), guardada->getIdHuellaDigital());
    EXPECT_EQ(VariablesSesion::getFS().buscarHuellaEnMemoria(indiceAnaOtraVez), *movida->getIdHuellaDigital());
}

TEST_F(Comandos, DataPcFpQueNoPuedeMoverLaHuellaNoLaDuplica) {
    auto ana = entorno.instalacion.insertarEmpleado(11, "Ana", "Paz");
    auto luis = entorno.instalacion.insertarEmpleado(12, "Luis", "Rey");
    const QByteArray indice = plantillaDe("ana-indice-fijo");
    auto guardada = entorno.instalacion.insertarHuella(ana, 3, indice);
    entorno.instalacion.ejecutarSql(
        "CREATE TRIGGER huella_fija BEFORE DELETE ON huella_digital BEGIN SELECT RAISE(ABORT, 'fija'); END");

    const QStringList cuerpos = ejecutar("C:35:DATA_PC FP PIN=12\tFID=5\tSize=1\tValid=1\tTMP=" +
                                         base64(plantillaDe("ana-indice-fijo")).toLatin1() + "\nC:36:CHECK_PC\n");
    // The finger stays Ana's alone, and the server hears that the command was not done.
    EXPECT_EQ(cuerpos, (QStringList{"ID=35&Return=-3&CMD=DATA", "ID=36&Return=0&CMD=CHECK_PC"}));
    EXPECT_EQ(huellasDe(ana).size(), 1);
    EXPECT_TRUE(huellasDe(luis).isEmpty());
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 1);
    EXPECT_EQ(VariablesSesion::getFS().buscarHuellaEnMemoria(indice), *guardada->getIdHuellaDigital());
}

TEST_F(Comandos, DataPcFpQueNoPuedeGuardarLaHuellaMovidaLoDice) {
    auto ana = entorno.instalacion.insertarEmpleado(13, "Ana", "Paz");
    entorno.instalacion.insertarEmpleado(14, "Luis", "Rey");
    entorno.instalacion.insertarHuella(ana, 3, plantillaDe("ana-medio"));
    entorno.instalacion.ejecutarSql(
        "CREATE TRIGGER sin_altas BEFORE INSERT ON huella_digital BEGIN SELECT RAISE(ABORT, 'llena'); END");

    const QStringList cuerpos = ejecutar("C:37:DATA_PC FP PIN=14\tFID=5\tSize=1\tValid=1\tTMP=" +
                                         base64(plantillaDe("ana-medio")).toLatin1() + "\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=37&Return=-3&CMD=DATA"});
}

TEST_F(Comandos, DataPcDelFp) {
    auto e = entorno.instalacion.insertarEmpleado(4);
    entorno.instalacion.insertarHuella(e, 0);
    auto h1 = entorno.instalacion.insertarHuella(e, 1);
    entorno.instalacion.insertarHuella(e, 2);
    sesion.iniciarSesion();

    QStringList cuerpos = ejecutar("C:40:DATA_PC DEL_FP PIN=4\tFID=1\nC:41:DATA_PC DEL_FP PIN=4\tFID=9\n"
                                   "C:42:DATA_PC DEL_FP PIN=99\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=40&Return=0&CMD=DATA", "ID=42&Return=-10&CMD=DATA"}));
    EXPECT_EQ(huellasDe(e).size(), 2);
    EXPECT_EQ(sesion.getHuellasMapBD().size(), 3);  // this branch leaves the session alone

    cuerpos = ejecutar("C:43:DATA_PC DEL_FP PIN=4\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=43&Return=0&CMD=DATA"});
    EXPECT_TRUE(huellasDe(e).isEmpty());
    ASSERT_TRUE(sesion.getHuellasListBD());
    EXPECT_EQ(sesion.getHuellasListBD()->size(), 1);  // only the one deleted by finger number
    EXPECT_TRUE(sesion.getHuellasMapBD().contains(*h1->getIdHuellaDigital()));
    EXPECT_EQ(sesion.getHuellasMapBD().size(), 1);
}

TEST_F(Comandos, DataPcDelUser) {
    auto e = entorno.instalacion.insertarEmpleado(6);
    auto otro = entorno.instalacion.insertarEmpleado(7);
    entorno.instalacion.insertarHuella(e, 0);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    entorno.instalacion.insertarRegistro(otro, EntornoCliente::reloj());
    sesion.iniciarSesion();

    const QStringList cuerpos = ejecutar("C:50:DATA_PC DEL_USER PIN=6\nC:51:DATA_PC DEL_USER PIN=6\nC:52:DATA_PC DEL_USER\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=50&Return=0&CMD=DATA", "ID=51&Return=-10&CMD=DATA"}));
    EXPECT_FALSE(empleado(6)->getIdEmpleado());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 1);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

TEST_F(Comandos, Borrados) {
    EXPECT_EQ(ejecutar("C:60:CLEAR LOG_PC\n"), QStringList{"ID=60&Return=0&CMD=CLEAR LOG_PC"});

    auto e = entorno.instalacion.insertarEmpleado(8);
    entorno.instalacion.insertarHuella(e, 0);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj().addSecs(60));
    EXPECT_EQ(ejecutar("C:61:CLEAR LOG_PC\n"), QStringList{"ID=61&Return=0&CMD=CLEAR LOG_PC"});
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 0);
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);

    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    sesion.iniciarSesion();
    EXPECT_EQ(ejecutar("C:62:CLEAR DATA_PC\n"), QStringList{"ID=62&Return=0&CMD=CLEAR DATA_PC"});
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 0);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

TEST_F(Comandos, FallaDeBaseDeDatos) {
    entorno.instalacion.insertarEmpleado(9);
    entorno.instalacion.ejecutarSql("ALTER TABLE empleado RENAME TO empleado_roto");
    const QStringList cuerpos = ejecutar("C:70:DATA_PC DEL_FP PIN=9\nC:71:CHECK_PC\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=70&Return=-1004&CMD=DATA", "ID=71&Return=0&CMD=CHECK_PC"}));
}

TEST_F(Comandos, FallaNoPrevistaRespondeMenosTresYSigue) {
    // The reader's cache knows a fingerprint the database no longer holds.
    auto e = entorno.instalacion.insertarEmpleado(10);
    const QByteArray dedo = plantillaDe("dedo-huerfano");
    auto h = entorno.instalacion.insertarHuella(e, 0, dedo);
    ASSERT_TRUE(VariablesSesion::getFS().iniciarBD());
    VariablesSesion::getFS().cargarTemplateEnMemoriaFromDB(h);
    entorno.instalacion.ejecutarSql("DELETE FROM huella_digital");
    // ejecutarComandos loads what is stored (nothing now); the stale id stays in the cache.
    const QStringList cuerpos = ejecutar("C:80:DATA_PC FP PIN=10\tFID=0\tSize=1\tValid=1\tTMP=" +
                                         base64(plantillaDe("dedo-huerfano")).toLatin1() + "\nC:81:CHECK_PC\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=80&Return=-3&CMD=DATA", "ID=81&Return=0&CMD=CHECK_PC"}));
}
