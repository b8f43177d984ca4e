// The periodic synchronisation against a server that chokes on one section, one body or one row
// of its uploads in every round: nothing else waits behind it.

#include "SincronizacionPrueba.h"

// One section whose upload never gets its reply, in every round, holds back nothing else: in
// each round the other sections reach the server and the commands are polled, and only that
// section's rows stay pending until the server takes them; the row, failing alone, is tried
// again only every few rounds. A loaded machine may make another request time out now and then;
// that only delays what is counted here.
TEST_F(Sincronizacion, UnaSeccionSinRespuestaEnCadaRondaNoDetieneLasDemasNiLosComandos) {
    using namespace TraficoPrueba;
    instalacion->limitarPeticiones(400);
    constexpr int kRondas = 3;
    // Changed after the server's stamps and pending: both sends of every round carry them.
    FilasPendientes filas(*instalacion, horaServidor().toSecsSinceEpoch() - 60);
    for (const auto& seccion : seccionesQueFallan()) {
        for (const auto& falla : fallasSubida(std::chrono::milliseconds(400))) {
            SCOPED_TRACE(std::string(seccion.seccion) + ", " + falla.caso);
            filas.marcarPendientes();
            fallarSoloSeccion(servidor, seccion.letra, falla.respuesta);
            // Every round sends each section by stamp and polls once; the failing row goes by
            // the pending send too, until it has failed twice.
            const auto cuenta = [&](QChar letra) { return letras(servidor.peticiones()).count(letra); };
            const auto rondasHechas = [&] {
                for (const QChar l : {u'E', u'F', u'R', u'P'}) {
                    if (cuenta(l) < (l == seccion.letra ? 2 : kRondas)) return false;
                }
                return true;
            };
            ::testing::internal::CaptureStderr();
            iniciar();
            const bool rondas = esperar([&] { return rondasHechas() || !sincronizacion->enCurso(); }, 60000);
            const bool siguio = sincronizacion->enCurso();
            const QString trafico = letras(servidor.peticiones());
            const QStringList pendientes = filas.pendientes();
            // The server takes that section again.
            servidor.olvidarReglas();
            servidor.cortarDemoras();
            const bool enviadas = siguio && esperar([&] { return filas.pendientes().isEmpty(); }, 20000);
            sincronizacion.reset();
            ::testing::internal::GetCapturedStderr();

            ASSERT_TRUE(rondas) << "rounds missing: " << trafico.toStdString();
            EXPECT_TRUE(siguio) << "the loop ended";
            EXPECT_TRUE(trafico.contains(QString(seccion.letra) + u'H'))
                << "a handshake right after the upload without reply: " << trafico.toStdString();
            EXPECT_EQ(pendientes, QStringList{seccion.fila})
                << "only the rows the server did not take stay pending";
            EXPECT_TRUE(enviadas) << "the rows were not sent once the server took them";
            EXPECT_EQ(alertas, 0) << "no fatal database alert";
            EXPECT_EQ(fin.veces, 0);
        }
    }
}

// A body of a section that the server never answers, among several, in every round: only its
// rows stay pending; the other bodies of the section reach the server in every round, and so
// do the later sections and the poll.
TEST_F(Sincronizacion, UnCuerpoSinRespuestaEnCadaRondaNoDetieneLosDemasCuerposDeSuSeccion) {
    constexpr int kRondas = 3;
    const int64_t cambio = horaServidor().toSecsSinceEpoch() - 60;
    auto empleado = instalacion->insertarEmpleado(6);
    // A template of 30,000 bytes is 40,000 characters of Base64: one fingerprint per body.
    QList<std::shared_ptr<HuellaDigital>> huellas;
    for (int32_t numero = 0; numero < 4; ++numero) {
        huellas.append(
            instalacion->insertarHuella(empleado, numero, QByteArray(30000, char('a' + numero)), true));
    }
    auto registro = instalacion->insertarRegistro(empleado, QDateTime::fromSecsSinceEpoch(cambio), cambio);
    // Changed after the server's operation stamp: the send by stamp of every round carries them.
    instalacion->ejecutarSql(
        QStringLiteral("UPDATE huella_digital SET opstamp = %1").arg(cambio).toUtf8().constData());
    const auto dedo = [](const PeticionRecibida& p) -> std::optional<int> {
        if (p.metodo != QLatin1String("POST") || !p.texto().startsWith(QLatin1String("FP ")))
            return std::nullopt;
        return p.texto().section(u'\t', 1, 1).mid(4).toInt();
    };
    // The server closes the connection on the body of finger 1, and answers the rest.
    servidor.responderSi([dedo](const PeticionRecibida& p) { return dedo(p) == 1; },
                         RespuestaGuion::cortada());
    const auto cuerpos = [&](int numero) {
        int n = 0;
        for (const auto& p : servidor.peticiones()) n += dedo(p) == numero ? 1 : 0;
        return n;
    };
    const auto pendiente = [](const std::shared_ptr<HuellaDigital>& h) {
        return HuellaDigitalDAO().obtenerHuellaDigital(*h->getIdHuellaDigital())->isPendiente();
    };
    ::testing::internal::CaptureStderr();
    iniciar();
    const bool rondas = esperar(
        [&] {
            return (cuerpos(0) >= kRondas && cuerpos(2) >= kRondas && cuerpos(3) >= kRondas &&
                    servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() >= size_t(kRondas)) ||
                   !sincronizacion->enCurso();
        },
        60000);
    const bool siguio = sincronizacion->enCurso();
    const bool registroEnviado =
        !RegistroAsistenciaLocalDAO()
             .obtenerRegistroAsistenciaLocal(*registro->getIdRegistroAsistenciaLocal())
             ->isPendiente();
    std::vector<bool> pendientes;
    for (const auto& h : huellas) pendientes.push_back(pendiente(h));
    // The server takes that body again.
    servidor.olvidarReglas();
    const bool enviadas = siguio && esperar([&] { return !pendiente(huellas[1]); }, 20000);
    sincronizacion.reset();
    ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(rondas) << "bodies 0, 2 and 3 arrived " << cuerpos(0) << ", " << cuerpos(2) << " and "
                        << cuerpos(3) << " times";
    EXPECT_TRUE(siguio) << "the loop ended";
    EXPECT_EQ(pendientes, (std::vector<bool>{false, true, false, false}))
        << "only the rows of that body stay pending";
    EXPECT_TRUE(cuerpos(1) >= kRondas) << "the body was tried again in every round";
    EXPECT_TRUE(registroEnviado) << "the next section";
    EXPECT_TRUE(enviadas) << "the rows of the body were not sent once the server took it";
    EXPECT_EQ(alertas, 0);
}

// A row the server chokes on among thousands of one section: the server closes the connection
// on every body that holds it. Round after round the bodies holding it get smaller, so within a
// few rounds every other row of the section has reached the server and only that row stays
// pending; once the server takes it, it goes too.
TEST_F(Sincronizacion, UnaFilaQueElServidorNoTomaEntreMilesSoloSeRetieneAElla) {
    using MilesDeFilas::Seccion;
    constexpr int kFilas = 2500;
    constexpr size_t kRondasMaximas = 12;
    const struct {
        const char* seccion;
        Seccion filas;
    } casos[] = {
        {"empleados", Seccion::Empleados},
        {"huellas", Seccion::Huellas},
        {"registros", Seccion::Registros},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.seccion);
        instalacion->ejecutarSql("DELETE FROM huella_digital");
        instalacion->ejecutarSql("DELETE FROM registro_asistencia_local");
        instalacion->ejecutarSql("DELETE FROM empleado");
        MilesDeFilas::insertar(*instalacion, c.filas, kFilas);
        const QStringList todas = MilesDeFilas::lineasPendientes(c.filas);
        ASSERT_EQ(todas.size(), kFilas);
        const QString veneno = todas.at(kFilas / 2);
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        servidor.responderSi(
            [veneno](const PeticionRecibida& p) {
                return TraficoPrueba::esSubida(p) && MilesDeFilas::llevaLinea(p.texto(), veneno);
            },
            RespuestaGuion::cortada());
        // Each round polls once; what is pending is read again after each.
        const auto rondas = [&] { return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size(); };
        size_t leidas = 0;
        QStringList pendientes = todas;
        const auto soloElla = [&] {
            if (rondas() != leidas) {
                leidas = rondas();
                pendientes = MilesDeFilas::lineasPendientes(c.filas);
            }
            return pendientes == QStringList{veneno} || leidas > kRondasMaximas || !sincronizacion->enCurso();
        };
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool terminado = esperar(soloElla, 240000);
        const bool siguio = sincronizacion->enCurso();
        // The server takes that row again.
        servidor.olvidarReglas();
        const bool enviada =
            siguio && esperar([&] { return MilesDeFilas::lineasPendientes(c.filas).isEmpty(); }, 60000);
        sincronizacion.reset();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(terminado) << "still " << pendientes.size() << " rows pending after " << leidas
                               << " rounds";
        EXPECT_TRUE(siguio) << "the loop ended";
        EXPECT_EQ(pendientes, QStringList{veneno})
            << pendientes.size() << " rows pending after " << leidas << " rounds";
        EXPECT_TRUE(enviada) << "the row was not sent once the server took it";
        EXPECT_EQ(alertas, 0);
    }
}
