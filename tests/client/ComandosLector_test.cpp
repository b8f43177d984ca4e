// Server commands that change a finger while the clocking screen identifies: it follows each
// change at once.

#include "ComandosPrueba.h"

TEST_F(Comandos, DedoBorradoDejaDeMarcarAlInstante) {
    const QByteArray indice = plantillaDe("ocho-indice");
    abrirMarcacion();
    EXPECT_EQ(ejecutar(comandoUsuario(100, 8, "Ocho") + "\n" + comandoHuella(101, 8, 1, indice) + "\n"),
              (QStringList{"ID=100&Return=0&CMD=DATA", "ID=101&Return=0&CMD=DATA"}));
    EXPECT_EQ(marcar("ocho-indice"), 8);

    EXPECT_EQ(ejecutar("C:102:DATA_PC DEL_FP PIN=8\tFID=1\n"), QStringList{"ID=102&Return=0&CMD=DATA"});
    EXPECT_EQ(marcar("ocho-indice"), 0);
    reabrirLectorDesdeLaSesion();
    EXPECT_EQ(marcar("ocho-indice"), 0);
}

TEST_F(Comandos, DedoActualizadoMarcaConSuNuevaPlantilla) {
    auto luis = entorno.instalacion.insertarEmpleado(2, "Luis", "Rey");
    const QByteArray viejo = plantillaDe("luis-pulgar-viejo");
    const QByteArray nuevo = plantillaDe("luis-pulgar-nuevo");
    entorno.instalacion.insertarHuella(luis, 1, viejo);
    abrirMarcacion();

    EXPECT_EQ(ejecutar(comandoHuella(110, 2, 1, nuevo) + "\n"), QStringList{"ID=110&Return=0&CMD=DATA"});
    ASSERT_EQ(huellasDe(luis).size(), 1);
    EXPECT_EQ(marcar("luis-pulgar-nuevo"), 2);
    EXPECT_EQ(marcar("luis-pulgar-viejo"), 0);
    reabrirLectorDesdeLaSesion();
    EXPECT_EQ(marcar("luis-pulgar-nuevo"), 2);
}

TEST_F(Comandos, DedoMovidoMarcaComoSuNuevoDuenio) {
    auto ana = entorno.instalacion.insertarEmpleado(1, "Ana", "Paz");
    entorno.instalacion.insertarEmpleado(2, "Luis", "Rey");
    const QByteArray indice = plantillaDe("ana-indice");
    const QByteArray otraPulsacion = plantillaDe("ana-indice");
    entorno.instalacion.insertarHuella(ana, 3, indice);
    abrirMarcacion();

    EXPECT_EQ(ejecutar(comandoHuella(120, 2, 5, otraPulsacion) + "\n"),
              QStringList{"ID=120&Return=0&CMD=DATA"});
    EXPECT_EQ(marcar("ana-indice"), 2);
    reabrirLectorDesdeLaSesion();
    EXPECT_EQ(marcar("ana-indice"), 2);
    const auto lista = sesion.getHuellasListBD();
    ASSERT_TRUE(lista);
    for (const auto& h : *lista) EXPECT_EQ(h->getEmpleado()->getCodigo(), 2);
}

TEST_F(Comandos, HuellaAgregadaMientrasSeRecargaLaSesionNoSePierde) {
    entorno.instalacion.insertarEmpleado(3, "Eva", "Luz");
    const QByteArray pulgar = plantillaDe("eva-pulgar");
    entorno.servidor.responder("/iclock/getrequest",
                               RespuestaGuion::ok(comandoHuella(130, 3, 0, pulgar) + "\n"));
    ASSERT_EQ(cliente.consultarComandosAEjecutar(), 1);

    // The command saves the finger and adds it to the session after the reload has read the
    // table and before it replaces the session's collections.
    abrirMarcacion([&] { cliente.ejecutarComandos(); });
    ASSERT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 1);
    ASSERT_TRUE(sesion.getHuellasListBD());
    EXPECT_EQ(sesion.getHuellasListBD()->size(), 1);
    EXPECT_EQ(sesion.getHuellasMapBD().size(), 1);
    EXPECT_EQ(marcar("eva-pulgar"), 3);
}

// The screen fills the reader from the session list and a command execution from the table
// (when the screen has not filled it yet), each from a list read a moment before the templates
// go in. A finger replaced by a command before, during or after such a fill is identified by its
// new template only.
TEST_F(Comandos, DedoActualizadoAlLlenarElLectorMarcaConSuNuevaPlantilla) {
    enum class Orden { Antes, DuranteLaPantalla, DuranteOtraEjecucion, Despues };
    const Orden ordenes[] = {Orden::Antes, Orden::DuranteLaPantalla, Orden::DuranteOtraEjecucion,
                             Orden::Despues};
    // The reader library gives templates only while no reader is open.
    QList<QByteArray> nuevas;
    for (int i = 0; i < 4; ++i) {
        const auto e = entorno.instalacion.insertarEmpleado(20 + i);
        entorno.instalacion.insertarHuella(e, 1, plantillaDe("viejo-" + std::to_string(i)));
        nuevas << plantillaDe("nuevo-" + std::to_string(i));
    }
    FS& fs = VariablesSesion::getFS();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int32_t codigo = 20 + i;
        // The other execution's command waits in the terminal's one queue, before this one: the
        // execution that comes first runs both, in the order served.
        const QStringList antes = ordenes[i] == Orden::DuranteOtraEjecucion
                                      ? QStringList{QStringLiteral("ID=150&Return=0&CMD=CHECK_PC")}
                                      : QStringList{};
        const auto actualizar = [&] {
            EXPECT_EQ(ejecutar(comandoHuella(140 + i, codigo, 1, nuevas.at(i)) + "\n"),
                      antes + QStringList{QStringLiteral("ID=%1&Return=0&CMD=DATA").arg(140 + i)});
        };
        if (fs.getDispositivo() != 0) fs.FreeSensor();
        switch (ordenes[i]) {
            case Orden::Antes:
                actualizar();
                abrirMarcacion();
                break;
            case Orden::DuranteLaPantalla:
                abrirMarcacion({}, actualizar);
                break;
            case Orden::DuranteOtraEjecucion: {
                abrirMarcacion();
                // Opened again, and the screen has not filled it yet: the execution does.
                fs.FreeSensor();
                ASSERT_EQ(fs.iniciarFS(), EstadoSensorCodes::INICIADO);
                ClienteConexion otro;
                entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok("C:150:CHECK_PC\n"));
                ASSERT_EQ(otro.consultarComandosAEjecutar(), 1);
                llenarUnaVez(actualizar);
                EXPECT_EQ(otro.ejecutarComandos(), 0);
                break;
            }
            case Orden::Despues:
                abrirMarcacion();
                actualizar();
                break;
        }
        EXPECT_EQ(marcar("nuevo-" + std::to_string(i)), codigo);
        EXPECT_EQ(marcar("viejo-" + std::to_string(i)), 0);
    }
}

// A run fills the caches it judges and keeps only when they are not current: with both current it
// reads nothing of the fingerprint table, whatever the table holds and whatever its own commands
// change. A finger stored without a word to them (as a screen's enrolment stores it) and a
// reader's cache opened anew are taken in at the next run.
TEST_F(Comandos, UnaEjecucionLeeLaTablaDeHuellasSoloSiSusCachesNoEstanAlDia) {
    auto ana = entorno.instalacion.insertarEmpleado(1, "Ana", "Paz");
    auto luis = entorno.instalacion.insertarEmpleado(2, "Luis", "Rey");
    const QByteArray indiceAna = plantillaDe("ana-indice"), pulgarLuis = plantillaDe("luis-pulgar");
    const QByteArray medioLuis = plantillaDe("luis-medio"), medioLuisOtraVez = plantillaDe("luis-medio");
    entorno.instalacion.insertarHuella(ana, 1, indiceAna);
    FS& fs = VariablesSesion::getFS();
    int lecturas = 0;
    fs.setAlLlenarCache([&] { ++lecturas; });

    const struct {
        const char* caso;
        std::function<void()> antes;
        QByteArray comandos;
        int respuestas;
        int lecturas;
    } pasos[] = {
        {"la primera", {}, "C:1:CHECK_PC\n", 1, 1},
        {"al día", {}, "C:2:CHECK_PC\n", 1, 0},
        {"con sus propios cambios",
         {},
         comandoHuella(3, 2, 0, pulgarLuis) + "\nC:4:DATA_PC DEL_FP PIN=2\tFID=0\n",
         2,
         0},
        {"tras ellos", {}, "C:5:CHECK_PC\n", 1, 0},
        // Luis's finger, stored by nobody that tells the caches, sent for Ana: it moves.
        {"un dedo guardado sin aviso", [&] { entorno.instalacion.insertarHuella(luis, 3, medioLuis); },
         comandoHuella(6, 1, 4, medioLuisOtraVez) + "\n", 1, 1},
        {"la caché del lector abierta de nuevo", [&] { fs.freeBD(); }, "C:7:CHECK_PC\n", 1, 1},
        {"al día otra vez", {}, "C:8:CHECK_PC\n", 1, 0},
    };
    for (const auto& p : pasos) {
        SCOPED_TRACE(p.caso);
        if (p.antes) p.antes();
        lecturas = 0;
        const QStringList cuerpos = ejecutar(p.comandos);
        ASSERT_EQ(cuerpos.size(), p.respuestas);
        for (const QString& c : cuerpos)
            EXPECT_TRUE(c.contains(QStringLiteral("&Return=0&"))) << c.toStdString();
        EXPECT_EQ(lecturas, p.lecturas);
    }
    EXPECT_TRUE(huellasDe(luis).isEmpty());
    ASSERT_EQ(huellasDe(ana).size(), 2);
    EXPECT_GT(fs.buscarHuellaEnMemoria(indiceAna), 0);
    EXPECT_GT(fs.buscarHuellaEnMemoria(medioLuis), 0);
}
