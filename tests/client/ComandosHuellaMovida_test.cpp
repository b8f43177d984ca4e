// Received templates while the reader closes and opens, and fingers moved between employees.

#include "ComandosPrueba.h"

// The reader frees its cache whenever it closes, as when the administrator enters the menu in
// the middle of a run; it may close while the run fills the caches as it starts, or open again
// with an empty cache that the clocking screen fills only later. Whatever it does, a template
// is stored and answered 0, bytes that are no template are refused with -12 and change
// nothing, and a finger stored for another employee moves.
TEST_F(Comandos, PlantillasMientrasElLectorSeCierraDuranteLaEjecucion) {
    enum class Lector { SeCierra, SeCierraAlLlenar, SeCierraYSeAbre, SeAbreYAunNoSeLlena };
    const struct {
        const char* caso;
        Lector lector;
    } casos[] = {
        {"se cierra tras la tercera respuesta", Lector::SeCierra},
        {"se cierra también mientras la ejecución llena las cachés al empezar", Lector::SeCierraAlLlenar},
        {"se cierra y la pantalla de marcación lo abre de nuevo", Lector::SeCierraYSeAbre},
        {"se abre de nuevo y la pantalla aún no llena su caché cuando llega el dedo de otro",
         Lector::SeAbreYAunNoSeLlena},
    };
    FS& fs = VariablesSesion::getFS();
    int numeroCaso = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const int32_t duenio = 500 + 10 * numeroCaso, a = duenio + 1, b = duenio + 2;
        const std::string prefijo = "cierre-" + std::to_string(numeroCaso) + "-";
        const int id = 400 + 20 * numeroCaso;
        ++numeroCaso;
        // The reader library gives templates only while no reader is open.
        if (fs.getDispositivo() != 0) fs.FreeSensor();
        const auto eDuenio = entorno.instalacion.insertarEmpleado(duenio, "Ana", "Paz");
        entorno.instalacion.insertarEmpleado(a, "Eva", "Luz");
        entorno.instalacion.insertarEmpleado(b, "Luis", "Rey");
        const auto guardada = entorno.instalacion.insertarHuella(eDuenio, 3, plantillaDe(prefijo + "duenio"));
        const QByteArray a0 = plantillaDe(prefijo + "a0"), a1 = plantillaDe(prefijo + "a1"),
                         a3 = plantillaDe(prefijo + "a3"), b0 = plantillaDe(prefijo + "b0"),
                         b2 = plantillaDe(prefijo + "b2"), otraDelDuenio = plantillaDe(prefijo + "duenio");
        abrirMarcacion();

        bool cerradoAlLlenar = false;
        ClienteConPausas cliente([&](int respuesta) {
            if (respuesta == 3 && c.lector != Lector::SeAbreYAunNoSeLlena) fs.FreeSensor();
            if (respuesta == 6 && c.lector == Lector::SeCierraYSeAbre) {
                ASSERT_EQ(fs.iniciarFS(), EstadoSensorCodes::INICIADO);
                fs.cargarTemplatesDeSesion();
            }
            // The next command brings the owner's finger for another employee.
            if (respuesta == 6 && c.lector == Lector::SeAbreYAunNoSeLlena) {
                fs.FreeSensor();
                ASSERT_EQ(fs.iniciarFS(), EstadoSensorCodes::INICIADO);
            }
        });
        auto fp = [](int id, int pin, int numero, const QByteArray& tmp) {
            return "C:" + QByteArray::number(id) + ":DATA_PC FP PIN=" + QByteArray::number(pin) +
                   "\tFID=" + QByteArray::number(numero) + "\tSize=3\tValid=1\tTMP=" + tmp + "\n";
        };
        if (c.lector == Lector::SeCierraAlLlenar) {
            llenarUnaVez([&] {
                fs.FreeSensor();
                cerradoAlLlenar = true;
            });
        }
        const QStringList cuerpos =
            ejecutar(comandoHuella(id, a, 0, a0) + "\n" + comandoHuella(id + 1, a, 1, a1) + "\n" +
                         comandoHuella(id + 2, b, 0, b0) + "\n" + fp(id + 3, b, 1, "QUJD") +
                         comandoHuella(id + 4, b, 2, b2) + "\n" + fp(id + 5, a, 2, "QR==") +
                         comandoHuella(id + 6, b, 5, otraDelDuenio) + "\n" + comandoHuella(id + 7, a, 3, a3) +
                         "\n" + fp(id + 8, a, 0, "QUJD"),
                     cliente);
        llenarUnaVez({});
        EXPECT_EQ(cerradoAlLlenar, c.lector == Lector::SeCierraAlLlenar);
        QStringList esperadas;
        for (int i = 0; i < 9; ++i) {
            const bool plantilla = i != 3 && i != 5 && i != 8;
            esperadas << QStringLiteral("ID=%1&Return=%2&CMD=DATA").arg(id + i).arg(plantilla ? "0" : "-12");
        }
        EXPECT_EQ(cuerpos, esperadas);

        // Each finger of an employee with the name of its template, in the database and in the
        // session.
        const std::map<QByteArray, QString> nombres = {{a0, "a0"}, {a1, "a1"},
                                                       {a3, "a3"}, {b0, "b0"},
                                                       {b2, "b2"}, {guardada->getTemplateByte(), "duenio"}};
        auto dedos = [&](int32_t codigo) { return dedosDe(empleado(codigo), nombres); };
        EXPECT_EQ(dedos(a), (QStringList{"0:a0", "1:a1", "3:a3"}));
        // The moved finger under the number the command gives.
        EXPECT_EQ(dedos(b), (QStringList{"0:b0", "2:b2", "5:duenio"}));
        EXPECT_EQ(dedos(duenio), QStringList{});

        // The clocking screen, back with the reader, takes them for their employees.
        reabrirLectorDesdeLaSesion();
        EXPECT_EQ(marcar(prefijo + "b2"), b);
        EXPECT_EQ(marcar(prefijo + "duenio"), b);
    }
}

// A finger stored for another employee moves to the command's employee under the command's
// number, and the finger the employee had under that number is the one it replaces: no employee
// has two fingers with one number, and the server's later deletion of that number deletes it.
// The clocking screen follows each step.
TEST_F(Comandos, DedoMovidoTomaElNumeroDelComandoYEseNumeroLoBorra) {
    const struct {
        const char* caso;
        int32_t numeroDeA;                  // of A's own finger
        QByteArray fid;                     // the number the command gives
        QStringList trasMover, trasBorrar;  // A's fingers
    } casos[] = {
        {"A tiene el dedo 1 y recibe el 1 de B como 5", 1, "5", {"1:a", "5:b"}, {"1:a"}},
        {"el dedo 5 de A es el que se reemplaza", 5, "5", {"5:b"}, {}},
        {"el número con un cero delante", 5, "05", {"5:b"}, {}},
    };
    FS& fs = VariablesSesion::getFS();
    int numeroCaso = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const int32_t a = 700 + 10 * numeroCaso, b = a + 1;
        const std::string prefijo = "movido-" + std::to_string(numeroCaso) + "-";
        const int id = 700 + 10 * numeroCaso;
        ++numeroCaso;
        // The reader library gives templates only while no reader is open.
        if (fs.getDispositivo() != 0) fs.FreeSensor();
        const auto eA = entorno.instalacion.insertarEmpleado(a, "Ana", "Paz");
        const auto eB = entorno.instalacion.insertarEmpleado(b, "Luis", "Rey");
        const QByteArray dedoA = plantillaDe(prefijo + "a"), dedoB = plantillaDe(prefijo + "b"),
                         otroDeB = plantillaDe(prefijo + "b2"), dedoBOtraVez = plantillaDe(prefijo + "b");
        entorno.instalacion.insertarHuella(eA, c.numeroDeA, dedoA);
        entorno.instalacion.insertarHuella(eB, 1, dedoB);
        entorno.instalacion.insertarHuella(eB, 2, otroDeB);
        abrirMarcacion();
        const std::map<QByteArray, QString> nombres = {{dedoA, "a"}, {dedoB, "b"}, {otroDeB, "b2"}};
        auto dedos = [&](const std::shared_ptr<Empleado>& e) { return dedosDe(e, nombres); };

        const QByteArray mover = "C:" + QByteArray::number(id) + ":DATA_PC FP PIN=" + QByteArray::number(a) +
                                 "\tFID=" + c.fid + "\tSize=9\tValid=1\tTMP=" + dedoBOtraVez.toBase64() +
                                 "\n";
        EXPECT_EQ(ejecutar(mover), QStringList{QStringLiteral("ID=%1&Return=0&CMD=DATA").arg(id)});
        EXPECT_EQ(dedos(eA), c.trasMover);
        EXPECT_EQ(dedos(eB), QStringList{"2:b2"});
        EXPECT_EQ(sesion.getHuellasMapBD().size(), HuellaDigitalDAO().obtenerCantidadHuellas());
        EXPECT_EQ(marcar(prefijo + "b"), a);
        EXPECT_EQ(marcar(prefijo + "a"), c.trasMover.contains("1:a") ? a : 0);

        const QByteArray borrar =
            "C:" + QByteArray::number(id + 1) + ":DATA_PC DEL_FP PIN=" + QByteArray::number(a) + "\tFID=5\n";
        EXPECT_EQ(ejecutar(borrar), QStringList{QStringLiteral("ID=%1&Return=0&CMD=DATA").arg(id + 1)});
        EXPECT_EQ(dedos(eA), c.trasBorrar);
        EXPECT_EQ(dedos(eB), QStringList{"2:b2"});
        EXPECT_EQ(marcar(prefijo + "b"), 0);
        reabrirLectorDesdeLaSesion();
        EXPECT_EQ(marcar(prefijo + "b"), 0);
        EXPECT_EQ(marcar(prefijo + "b2"), b);
    }
}
