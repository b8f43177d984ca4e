// The command poll, the execution of every command and its replies, against a scripted server.

#include "ComandosPrueba.h"
#include "PlantillaPrueba.h"

// Polls with eight scripted bodies and checks three things for each: the returned count, the
// queue's size and the exact request the poll sent. The counts in the request come from the rows
// inserted first: two employees, one fingerprint and one clocking give the "2,1,1" that follows
// the version text. A last poll, outside the table, checks how a command line is cut into id and
// text.
TEST_F(Comandos, ConsultaLlevaCuentasEIpYCuentaLosComandosEncolados) {
    auto e = entorno.instalacion.insertarEmpleado(1);
    entorno.instalacion.insertarEmpleado(2);
    entorno.instalacion.insertarHuella(e, 0);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    // The returned count and the queue's size are kept apart because they are two outputs of one
    // poll. Here they agree in every case, since each pass starts with an empty queue.
    struct Caso {
        QByteArray cuerpo;
        int32_t resultado;
        int comandos;
    };
    // "OK", an empty body and bodies made of line ends bring no command, and the result is 0
    // rather than an error. The last case mixes both kinds of line end and has three lines that
    // are not blank, yet two commands are expected: having some text is not enough for a line to
    // count.
    const Caso casos[] = {
        {"OK", 0, 0},
        {"", 0, 0},
        {"OK\n", 0, 0},
        {"OK\r\n", 0, 0},
        {"\n\n", 0, 0},
        {"\r\n\r\n", 0, 0},
        {"C:12:INFO_PC\nC:13:CHECK_PC\n\n\n", 2, 2},
        {"C:12:INFO_PC\r\nC:13\nX:14:CHECK_PC:extra\n", 2, 2},
    };
    for (const Caso& c : casos) {
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(c.cuerpo));
        // Cleared on each pass so that the size check below sees this poll alone. Without it the
        // second pass would find two requests.
        entorno.servidor.olvidarPeticiones();
        ClienteConexion nuevo;
        EXPECT_EQ(nuevo.consultarComandosAEjecutar(), c.resultado) << c.cuerpo.constData();
        EXPECT_EQ(nuevo.getComandos().size(), c.comandos) << c.cuerpo.constData();
        EXPECT_FALSE(sesion.isSyncronizando());
        const auto p = entorno.servidor.peticiones("GET", "/iclock/getrequest");
        ASSERT_EQ(p.size(), 1u);
        // The whole target is compared, so the spaces of the version text must arrive as %20 and
        // the counts in this order. The local address is read from the machine running the test
        // and dereferenced directly, so that machine must have one.
        EXPECT_EQ(p[0].objetivo, "/iclock/getrequest?SN=TEST-0001&INFO=Ver%200.0.1%20Nov%202016,2,1,1," +
                                     *DatosRedUtil::direccionIpLocal() + ",10,0,0,1");
        // What a poll queues waits in the terminal's one queue until an execution runs it, as
        // every caller does right after polling.
        nuevo.ejecutarComandos();
    }
    // The text is all that follows the id: a colon in a name or a value is part of it.
    ClienteConexion otro;
    // The name and the last value both contain a colon. Cutting at every colon would end the text
    // at "Ana"; cutting after the id alone gives id 14 and keeps the tabs and both inner colons,
    // while the final line end is dropped.
    entorno.servidor.responder("/iclock/getrequest",
                               RespuestaGuion::ok("C:14:DATA_PC USER PIN=5\tNombre=Ana:Maria\tDesk=1:x\n"));
    otro.consultarComandosAEjecutar();
    ASSERT_EQ(otro.getComandos().size(), 1);
    EXPECT_EQ(otro.getComandos()[0].id, 14);
    EXPECT_EQ(otro.getComandos()[0].comando, "DATA_PC USER PIN=5\tNombre=Ana:Maria\tDesk=1:x");
}

// Covers three ways a poll can go wrong: a bad line among good ones, a connection cut before the
// reply, and a status other than 200. The first still returns the good commands. The other two
// return -1, and what sets them apart is the count of requests without reply. After each of them
// the session's synchronizing flag must be down again.
TEST_F(Comandos, ConsultaFallidaConservaLoEncoladoYBajaLaBandera) {
    // A line whose id is no 32-bit number is skipped alone: the commands after it are queued.
    entorno.servidor.responder("/iclock/getrequest",
                               RespuestaGuion::ok("C:12:INFO_PC\nC:x:CHECK_PC\nC:4294967308:CHECK_PC\n"
                                                  "C::CHECK_PC\nC:13:CHECK_PC\n"));
    // Five lines, two usable ids. 4294967308 is 2^32 + 12, so an id cut down to 32 bits would pass
    // as a second 12; "x" and the empty id are not numbers at all. None of the three ends the
    // reading, because 13 comes after them and is still queued.
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), 2);
    ASSERT_EQ(cliente.getComandos().size(), 2);
    EXPECT_EQ(cliente.getComandos()[0].id, 12);
    EXPECT_EQ(cliente.getComandos()[1].id, 13);
    EXPECT_FALSE(sesion.isSyncronizando());
    // Runs what was queued so that the failing polls below start from an empty queue. Two replies
    // show that both commands were taken and that the skipped lines got none.
    cliente.ejecutarComandos();
    EXPECT_EQ(entorno.servidor.peticiones("POST", "/iclock/devicecmd").size(), 2u);

    RespuestaGuion corte;
    corte.cortarConexion = true;
    entorno.servidor.responder("/iclock/getrequest", corte);
    // A failed poll is -1, distinct from the 0 of a poll that brought nothing. A cut connection
    // also raises the count of requests without reply, which the statuses further down leave at 0.
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), -1);
    EXPECT_FALSE(sesion.isSyncronizando());
    EXPECT_EQ(cliente.peticionesSinRespuesta(), 1u);

    // A status other than 200 is a failed poll whatever its body says, and no lost server.
    const QByteArray pagina = "<html><body><h1>500 Internal Server Error</h1>C:15:CHECK_PC</body></html>\n";
    // One body says "OK" and another holds a well-formed command inside a page. With status 500
    // neither may be read: taking the first would turn the failure into an empty poll.
    for (const RespuestaGuion& r : {RespuestaGuion::conEstado(500, "OK"),
                                    RespuestaGuion::conEstado(500, pagina), RespuestaGuion::conEstado(404)}) {
        // A new client on each pass, because the first one already counts one request without
        // reply from the cut connection and the check below expects 0.
        ClienteConexion otro;
        entorno.servidor.responder("/iclock/getrequest", r);
        EXPECT_EQ(otro.consultarComandosAEjecutar(), -1) << r.cuerpo.constData();
        EXPECT_TRUE(otro.getComandos().isEmpty());
        EXPECT_EQ(otro.peticionesSinRespuesta(), 0u);
        EXPECT_FALSE(sesion.isSyncronizando());
    }
}

// A reply that gets no answer is followed by one handshake: answered, the other commands are
// answered as usual; unanswered, the server is gone and the rest run without replies. A
// client that ends its round at the first request without reply sends no handshake and
// answers no more.
TEST_F(Comandos, TrasUnaRespuestaSinContestacionUnHandshakeDecideSiLosDemasSeResponden) {
    // Lowers the limit on requests before the table runs, since its cases hold answers for 60
    // seconds and the client has to give up long before that.
    entorno.instalacion.limitarPeticiones(400);
    using Tras = ClienteConexion::TrasSinRespuesta;
    // Each case says what the client does after silence, whether the server then answers the
    // handshake, how many handshakes are expected and which replies reach the server. The reply to
    // 170 appears in all three lists: it is sent and recorded even though its answer does not come
    // in time.
    const struct {
        const char* caso;
        Tras tras;
        bool presente;
        size_t handshakes;
        QStringList respuestas;
    } casos[] = {
        {"servidor presente",
         Tras::Sondear,
         true,
         1,
         {"ID=170&Return=0&CMD=CHECK_PC", "ID=171&Return=0&CMD=DATA", "ID=172&Return=0&CMD=CHECK_PC"}},
        {"servidor perdido", Tras::Sondear, false, 1, {"ID=170&Return=0&CMD=CHECK_PC"}},
        {"la ronda termina en la primera", Tras::Terminar, true, 0, {"ID=170&Return=0&CMD=CHECK_PC"}},
    };
    // The same three commands run in every case. The middle one creates employee 61, which is how
    // the test sees that commands go on running where no reply is sent for them.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        cliente.setTrasSinRespuesta(c.tras);
        // The cases share the ids 170 to 172, and the reply to 170 was never acknowledged in the
        // case before. Without forgetting, the next case would treat those commands as already run
        // and skip them.
        LibroComandos::delProceso()->olvidar();
        // Removed so that finding employee 61 further down proves that this case created it and
        // not an earlier one.
        entorno.instalacion.ejecutarSql("DELETE FROM empleado WHERE codigo = 61");
        // The server hangs on the first reply, far longer than the client waits.
        entorno.servidor.encolar("/iclock/devicecmd",
                                 RespuestaGuion::ok().conDemora(std::chrono::seconds(60)));
        // Holding the handshake as well is what makes the server lost. When it is not held, the
        // handshake is answered and the client goes back to replying with 171.
        if (!c.presente)
            entorno.servidor.encolar("GET", "/iclock/cdata",
                                     RespuestaGuion::ok().conDemora(std::chrono::seconds(60)));
        // One client serves the whole table and its counters keep growing, so each case compares
        // against the values read here instead of fixed numbers.
        const uint64_t perdidas = cliente.vecesServidorPerdido();
        const uint64_t terminadas = cliente.vecesRondaTerminada();
        ::testing::internal::CaptureStderr();
        const QStringList cuerpos =
            ejecutar("C:170:CHECK_PC\n" + comandoUsuario(171, 61, "Eva") + "\nC:172:CHECK_PC\n");
        ::testing::internal::GetCapturedStderr();
        // Releases the answers still being held, so that the next case does not start with the
        // server busy on this one's requests.
        entorno.servidor.cortarDemoras();
        EXPECT_EQ(cuerpos, c.respuestas);
        EXPECT_TRUE(empleado(61)->getIdEmpleado()) << "the command was not run";
        EXPECT_EQ(entorno.servidor.peticiones("GET", "/iclock/cdata").size(), c.handshakes)
            << "one handshake decides";
        // Only the case with a held handshake counts as a lost server. Ending the round at the
        // first silence does not, because no handshake was tried and nothing is known about the
        // server.
        EXPECT_EQ(cliente.vecesServidorPerdido(), perdidas + (c.presente ? 0 : 1));
        // A single reply means that replying stopped after 170, which happens both with the lost
        // server and with the client that ends its round. In the lost case this counter and the
        // one above rise together.
        EXPECT_EQ(cliente.vecesRondaTerminada(), terminadas + (c.respuestas.size() == 1 ? 1 : 0));
        // The next execution answers again.
        EXPECT_EQ(ejecutar("C:173:CHECK_PC\n"), QStringList{"ID=173&Return=0&CMD=CHECK_PC"});
    }
}

// A text no pattern matches gets no reply, so servers serve it again on every poll, in this
// round and the next: it ran once, and a serving of it neither runs nor counts, so the cycles
// end. The console says so each time. Two equal lines in one poll are two commands: both run.
TEST_F(Comandos, UnComandoSinRespuestaServidoOtraVezNoSeEjecutaNiCuenta) {
    // Forty-one letters in the name are enough for the text to match no pattern, so the command
    // runs without effect and without reply. That silence is what makes a server keep serving it.
    const QByteArray sinRespuesta = comandoUsuario(190, 62, QByteArray(41, 'a'));
    entorno.servidor.responder("GET", "/iclock/cdata",
                               RespuestaGuion::ok("Delay=30\n")
                                   .conFecha(ServidorAsistenciaPrueba::fechaHttp(EntornoCliente::reloj())));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    ::testing::internal::CaptureStdout();
    entorno.servidor.responder("/iclock/getrequest",
                               RespuestaGuion::ok(sinRespuesta + "\n" + sinRespuesta + "\nC:191:CHECK_PC\n"));
    // Repeats inside one poll are not filtered: the two equal lines and 191 make three. The filter
    // works between polls, against what has already been executed.
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), 3);
    cliente.ejecutarComandos();
    // The single reply belongs to 191. Neither copy of 190 is answered.
    EXPECT_EQ(entorno.servidor.peticiones("POST", "/iclock/devicecmd").size(), 1u);

    entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(sinRespuesta + "\n"));
    // The count is what callers use to decide whether to poll again. Counting this repeat would
    // keep a server that insists on it in an endless cycle.
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), 0) << "a poll of a command that ran ends the cycles";
    cliente.ejecutarComandos();
    // A new handshake opens another round on the same client. What ran before is still remembered
    // across it, as the next poll shows.
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), 0) << "nor does a new round run it again";
    cliente.ejecutarComandos();
    const QString consola = QString::fromStdString(::testing::internal::GetCapturedStdout());
    // Two notices: one for the repeat in the first round and one for the repeat in the second. The
    // first poll prints none, although it held the same line twice.
    EXPECT_EQ(
        consola.count(QStringLiteral("Comando 190 ya ejecutado, no se repite: DATA_PC USER PIN=62 Nombre=")),
        2)
        << consola.toStdString();
    EXPECT_EQ(entorno.servidor.peticiones("POST", "/iclock/devicecmd").size(), 1u);
    // The command counts as executed for the purpose of not repeating it, yet it never created its
    // employee.
    EXPECT_FALSE(empleado(62)->getIdEmpleado());
}

// Some servers number every command alike and count one done once they serve it: each serving is
// a command of its own, run in order and answered, whether one poll serves them all or each poll
// one. The same command again after its reply was taken runs again.
TEST_F(Comandos, ComandosServidosConUnMismoIdSeEjecutanTodosEnOrden) {
    // Five commands under id 10, with the password going 1111, 2222, 1111. The last text equals
    // the first, so dropping it as a repeat would leave 2222; only running all five in order ends
    // at 1111.
    const QList<QByteArray> cola = {comandoClave(10, 7, "1111"), "C:10:INFO_PC", comandoClave(10, 7, "2222"),
                                    "C:10:INFO_PC", comandoClave(10, 7, "1111")};
    // The two ways of serving differ in when replies are sent. Together, equal commands wait in
    // the queue at the same time; one per poll, each was answered before its equal arrives.
    for (const bool todosJuntos : {true, false}) {
        SCOPED_TRACE(todosJuntos ? "todos en una consulta" : "uno por consulta");
        entorno.instalacion.ejecutarSql("DELETE FROM empleado");
        entorno.servidor.olvidarPeticiones();
        // The standing answer is "OK", and the queued answers are used up before it. That is how
        // the polling ends once the commands run out.
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok("OK"));
        if (todosJuntos) {
            entorno.servidor.encolar("/iclock/getrequest", RespuestaGuion::ok(cola.join('\n') + '\n'));
        } else {
            for (const QByteArray& c : cola)
                entorno.servidor.encolar("/iclock/getrequest", RespuestaGuion::ok(c));
        }
        ::testing::internal::CaptureStdout();
        int ciclos = 0;
        // The counter grows only after a poll that brought something, because the break skips the
        // increment. Served together: five commands, then 0, so it ends at 1. Served singly: five
        // polls of one, then 0, so it ends at 5. The bound of 10 keeps the test finite if a poll
        // never returned 0.
        for (; ciclos < 10; ++ciclos) {
            const int32_t n = cliente.consultarComandosAEjecutar();
            cliente.ejecutarComandos();
            if (n == 0) break;
        }
        const std::string consola = ::testing::internal::GetCapturedStdout();
        // No notice of a repeat may appear, even though the id is always the same and texts recur:
        // once its reply has been taken, a command that comes again is a new one.
        EXPECT_EQ(consola.find("ya ejecutado"), std::string::npos) << consola;
        EXPECT_EQ(ciclos, todosJuntos ? 1 : 5);
        QStringList palabras;
        // Keeps the first line of each reply. INFO_PC adds lines with this machine's own data,
        // which cannot be written into the expected list.
        for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/devicecmd"))
            palabras << p.texto().section(u'\n', 0, 0);
        EXPECT_EQ(palabras, (QStringList{"ID=10&Return=0&CMD=DATA", "ID=10&Return=0&CMD=INFO_PC",
                                         "ID=10&Return=0&CMD=DATA", "ID=10&Return=0&CMD=INFO_PC",
                                         "ID=10&Return=0&CMD=DATA"}));
        EXPECT_EQ(empleado(7)->getClaveRegistro(), QStringLiteral("1111")) << "the last command wins";
    }
}

// A command whose reply got no answer is served again, in its round beside what the server sent
// after it and in the next round (here by another client, as the start-up's is followed by the
// periodic loop's): it never runs again, so what came after it stands; the next round answers it
// again with the same reply, once, and once that is taken the server stops serving it.
TEST_F(Comandos, UnaRespuestaSinAcuseSeRepiteSinVolverAEjecutarElComando) {
    // The first reply of each case is held for 60 seconds, so the client's limit must be well
    // under that for the table to finish.
    entorno.instalacion.limitarPeticiones(400);
    entorno.servidor.responder("GET", "/iclock/cdata",
                               RespuestaGuion::ok("Delay=30\n")
                                   .conFecha(ServidorAsistenciaPrueba::fechaHttp(EntornoCliente::reloj())));
    const QByteArray dedoA = plantillaDe("libro-a");
    const QByteArray dedoB = plantillaDe("libro-b");
    RegistroAsistenciaLocalDAO registros;
    std::shared_ptr<RegistroAsistenciaLocal> enviado;
    // Each case pairs command 20, whose reply gets no answer, with something later that a second
    // run of it would undo. For example 20 deletes employee 2002 and 21 creates it again as
    // "Nuevo"; were 20 run in the next round, the employee would be gone when the final check
    // looks.
    const struct Caso {
        const char* caso;
        QByteArray primero;
        QByteArray despues;              // served in the first round after it
        std::function<void()> mientras;  // done between the two rounds
        std::function<void()> comprobar;
    } casos[] = {
        {"borrar y volver a crear al empleado",
         "C:20:DATA_PC DEL_USER PIN=2002",
         comandoUsuario(21, 2002, "Nuevo"),
         {},
         [&] { EXPECT_EQ(empleado(2002)->getNombres(), QStringLiteral("Nuevo")); }},
        {"cambiar dos veces la contraseña",
         comandoClave(20, 2003, "1111"),
         comandoClave(21, 2003, "2222"),
         {},
         [&] { EXPECT_EQ(empleado(2003)->getClaveRegistro(), QStringLiteral("2222")); }},
        {"reemplazar dos veces un dedo",
         comandoHuella(20, 2005, 0, dedoA),
         comandoHuella(21, 2005, 0, dedoB),
         {},
         [&] {
             // One row is expected because both commands name finger 0 and the second replaces the
             // first. Finding the first template here would mean that 20 ran again after 21.
             const auto huellas = huellasDe(empleado(2005));
             ASSERT_EQ(huellas.size(), 1);
             EXPECT_EQ(huellas[0]->getTemplateByte(), dedoB);
         }},
        {"borrar un dedo y recibirlo de nuevo",
         "C:20:DATA_PC DEL_FP PIN=2001\tFID=0",
         comandoHuella(21, 2001, 0, dedoB),
         {},
         [&] {
             // Employee 2001 starts with a finger 0, which 20 deletes and 21 brings back with
             // another template. A repeated deletion would leave the list empty.
             const auto huellas = huellasDe(empleado(2001));
             ASSERT_EQ(huellas.size(), 1);
             EXPECT_EQ(huellas[0]->getTemplateByte(), dedoB);
         }},
        {"borrar todo y crear un empleado",
         "C:20:CLEAR DATA_PC",
         comandoUsuario(21, 2004, "Nuevo"),
         {},
         [&] { EXPECT_TRUE(empleado(2004)->getIdEmpleado()); }},
        {"borrar los registros y marcar después",
         "C:20:CLEAR LOG_PC",
         {},
         [&] {
             // Stored with the last argument false, that is, as already delivered to the server.
             // That is the kind of clocking CLEAR LOG_PC deletes, so a second run of 20 would take
             // this one away.
             enviado = entorno.instalacion.insertarRegistro(empleado(2001), EntornoCliente::reloj(), 1000, 0,
                                                            false);
         },
         [&] {
             EXPECT_TRUE(registros.obtenerRegistroAsistenciaLocal(*enviado->getIdRegistroAsistenciaLocal()));
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // Every case uses ids 20 and 21, and several end with texts the memory of executed
        // commands might know. Each must start as if nothing had run.
        LibroComandos::delProceso()->olvidar();
        // The rows are deleted below by plain SQL, which the reader's cache does not hear of.
        // Emptying it here keeps one case's fingers from being recognised in the next.
        VariablesSesion::getFS().freeBD();
        // Clockings and fingerprints refer to employees through id_empleado, so they go before the
        // employees they point to.
        entorno.instalacion.ejecutarSql("DELETE FROM registro_asistencia_local");
        entorno.instalacion.ejecutarSql("DELETE FROM huella_digital");
        entorno.instalacion.ejecutarSql("DELETE FROM empleado");
        entorno.instalacion.insertarHuella(entorno.instalacion.insertarEmpleado(2001), 0,
                                           plantillaDe("libro-c"));
        entorno.instalacion.insertarEmpleado(2002);
        entorno.instalacion.insertarEmpleado(2003);
        entorno.instalacion.insertarEmpleado(2005);
        entorno.servidor.olvidarPeticiones();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();

        // First round: the first reply is held far longer than the client waits.
        ClienteConexion arranque;
        ASSERT_EQ(arranque.iniciarConexion(), 200);
        // Queued, not standing: it holds the first reply alone. The handshakes and the later
        // replies are answered at once, so silence falls on command 20 and nothing else.
        entorno.servidor.encolar("/iclock/devicecmd",
                                 RespuestaGuion::ok().conDemora(std::chrono::seconds(60)));
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(c.primero));
        EXPECT_EQ(arranque.consultarComandosAEjecutar(), 1);
        arranque.ejecutarComandos();
        // The server has no answer for 20, so it serves it again next to what came after it. In
        // the last case there is nothing after it and the body is the same command alone.
        entorno.servidor.responder(
            "/iclock/getrequest",
            RespuestaGuion::ok(c.primero + (c.despues.isEmpty() ? "" : "\n" + c.despues)));
        // The repeat adds nothing to the count: 1 is the new command by itself, and 0 when there
        // is none. The repeat is not answered in this round either, as the number of replies at
        // the end shows.
        EXPECT_EQ(arranque.consultarComandosAEjecutar(), c.despues.isEmpty() ? 0 : 1);
        arranque.ejecutarComandos();
        if (c.mientras) c.mientras();

        // Next round, another client: the server still serves the first command.
        ClienteConexion periodico;
        // What ran is remembered for the process and not per client: this one never executed 20
        // and still recognises it.
        ASSERT_EQ(periodico.iniciarConexion(), 200);
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(c.primero));
        // Zero commands to run, yet a reply does go out. The new round answers the repeat again
        // without putting it back among the commands to execute.
        EXPECT_EQ(periodico.consultarComandosAEjecutar(), 0);
        periodico.ejecutarComandos();
        // From here the server no longer serves 20, as if the second reply had been taken. The
        // extra round proves that the client does not send it a third time by itself.
        entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok("OK"));
        ASSERT_EQ(periodico.iniciarConexion(), 200);
        EXPECT_EQ(periodico.consultarComandosAEjecutar(), 0);
        periodico.ejecutarComandos();
        ::testing::internal::GetCapturedStderr();
        const std::string consola = ::testing::internal::GetCapturedStdout();
        entorno.servidor.cortarDemoras();

        c.comprobar();
        QStringList cuerpos;
        for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/devicecmd")) cuerpos << p.texto();
        // With a later command the replies are 20, 21 and 20 again; without one they are 20 twice.
        // One more would mean an answer in the first round or in the last; one fewer, that the
        // next round stayed silent.
        ASSERT_EQ(cuerpos.size(), c.despues.isEmpty() ? 2 : 3);
        EXPECT_TRUE(cuerpos[0].startsWith("ID=20&Return=")) << cuerpos[0].toStdString();
        // The whole body is compared, so the result of the first run has to be kept. Working it
        // out again could differ: deleting 2002 once it is gone would no longer give 0.
        EXPECT_EQ(cuerpos.last(), cuerpos[0]) << "the same reply again";
        if (!c.despues.isEmpty()) {
            EXPECT_EQ(cuerpos[1], "ID=21&Return=0&CMD=DATA");
        }
        // This notice has a second half, about answering again, that the one for commands without
        // any reply lacks.
        EXPECT_NE(consola.find("Comando 20 ya ejecutado, no se repite; se responde de nuevo"),
                  std::string::npos)
            << consola;
    }
}

// A start-up whose round ended at a reply without answer runs the commands after it without
// replies. Served again in the next round (the server has no reply of any), each gets its reply
// and none runs again, so what was done meanwhile stands.
TEST_F(Comandos, LosComandosEjecutadosSinRespuestaSeRespondenAlServirseOtraVez) {
    // Needed because the first reply is held for 60 seconds and the starting client must stop
    // waiting for it.
    entorno.instalacion.limitarPeticiones(400);
    entorno.servidor.responder("GET", "/iclock/cdata",
                               RespuestaGuion::ok("Delay=30\n")
                                   .conFecha(ServidorAsistenciaPrueba::fechaHttp(EntornoCliente::reloj())));
    entorno.instalacion.insertarEmpleado(3001);
    // The deletion sits between two harmless commands because its effect can be seen: if it ran
    // twice, the employee inserted between the rounds would disappear.
    const QByteArray cola = "C:30:CHECK_PC\nC:31:DATA_PC DEL_USER PIN=3001\nC:32:INFO_PC\n";
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    ClienteConexion arranque;
    // With this setting the first silence ends the replies of the round without trying a
    // handshake. So 31 and 32 run and the server hears nothing of either.
    arranque.setTrasSinRespuesta(ClienteConexion::TrasSinRespuesta::Terminar);
    ASSERT_EQ(arranque.iniciarConexion(), 200);
    entorno.servidor.encolar("/iclock/devicecmd", RespuestaGuion::ok().conDemora(std::chrono::seconds(60)));
    entorno.servidor.responder("/iclock/getrequest", RespuestaGuion::ok(cola));
    EXPECT_EQ(arranque.consultarComandosAEjecutar(), 3);
    arranque.ejecutarComandos();
    EXPECT_FALSE(empleado(3001)->getIdEmpleado()) << "the commands after the silent reply still run";
    entorno.instalacion.insertarEmpleado(3001);  // what the server sent after them

    ClienteConexion periodico;
    ASSERT_EQ(periodico.iniciarConexion(), 200);
    // The same three lines are still being served and none counts. 30 was answered without
    // acknowledgement and 31 and 32 were not answered at all, but the three had run.
    EXPECT_EQ(periodico.consultarComandosAEjecutar(), 0);
    periodico.ejecutarComandos();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    entorno.servidor.cortarDemoras();
    EXPECT_TRUE(empleado(3001)->getIdEmpleado()) << "a command ran again";
    QStringList cuerpos;
    for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/devicecmd"))
        cuerpos << p.texto().section(u'\n', 0, 0);
    // 30 appears twice, once from each client. 31 and 32 appear once, from the second client, with
    // the result of a run that took place in the first round.
    EXPECT_EQ(cuerpos, (QStringList{"ID=30&Return=0&CMD=CHECK_PC", "ID=30&Return=0&CMD=CHECK_PC",
                                    "ID=31&Return=0&CMD=DATA", "ID=32&Return=0&CMD=INFO_PC"}));
}

// Replies come in the order of the commands. An unknown word is answered with -1002 and the text
// "UNKNOWN CMD" in place of its own, unlike a known word with malformed data, which gets no reply
// in the tests further down.
TEST_F(Comandos, InfoCheckYDesconocido) {
    const QStringList cuerpos = ejecutar("C:12:INFO_PC\nC:13:CHECK_PC\nC:14:REBOOT\n");
    ASSERT_EQ(cuerpos.size(), 3);
    // Checked by its beginning and its end, because the addresses between them depend on the
    // machine that runs the test.
    EXPECT_TRUE(cuerpos[0].startsWith("ID=12&Return=0&CMD=INFO_PC\n~Platform=VIZIZ\nIPAddress=")) << cuerpos[0].toStdString();
    EXPECT_TRUE(cuerpos[0].endsWith(kInfoFinal));
    EXPECT_EQ(cuerpos[1], "ID=13&Return=0&CMD=CHECK_PC");
    EXPECT_EQ(cuerpos[2], "ID=14&Return=-1002&CMD=UNKNOWN CMD");
}

// Builds the INFO_PC block directly, without a server or a database. A line is written only for a
// value that is present and not blank; the platform line and the ending stay in all three calls.
TEST(BloqueInfoPC, SoloValoresConocidosYNoEnBlanco) {
    const QString cuerpo = "ID=1&Return=0&CMD=INFO_PC";
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString("10.0.0.5"), QString("8.8.8.8"), QString("10.0.0.1")),
              cuerpo + "\n~Platform=VIZIZ\nIPAddress=10.0.0.5\nDNS=8.8.8.8\nGATEIPAddress=10.0.0.1" + kInfoFinal);
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString("10.0.0.5"), std::nullopt, std::nullopt),
              cuerpo + "\n~Platform=VIZIZ\nIPAddress=10.0.0.5" + kInfoFinal);
    // A space and an empty text are left out just as an absent value is, so the server never
    // receives a name with nothing after the equals sign.
    EXPECT_EQ(ClienteConexion::bloqueInfoPC(cuerpo, QString(" "), QString(""), std::nullopt),
              cuerpo + "\n~Platform=VIZIZ" + kInfoFinal);
}

// Follows one employee through a creation and two updates. Besides the row, each update must reach
// the session's copy of the fingerprints, which carry the employee inside them, and must leave
// nothing waiting to be uploaded.
TEST_F(Comandos, DataPcUserCreaYActualiza) {
    // Turns capitals on for the first command. The names carry accents and ñ, so the conversion
    // has to handle more than plain ASCII: "núñez" must become "NÚÑEZ".
    sesion.setUsaMayus(true);
    QStringList cuerpos = ejecutar("C:20:DATA_PC USER PIN=55\tNombre=josé luis\tApellido=núñez\tPri=14\tPasswd=4321"
                                   "\tUsePasswd=1\tRut=11111111-1\tIsRut=1\tDesk=1\n");
    ASSERT_EQ(cuerpos, QStringList{"ID=20&Return=0&CMD=DATA"});
    auto e = empleado(55);
    ASSERT_TRUE(e->getIdEmpleado());
    EXPECT_EQ(e->getNombres(), QStringLiteral("JOSÉ LUIS"));
    EXPECT_EQ(e->getApellidos(), QStringLiteral("NÚÑEZ"));
    // Pri=14 makes the employee an administrator of the terminal, and the Pri=0 of the next
    // command takes that away.
    EXPECT_TRUE(e->isAdministradorReloj());
    EXPECT_EQ(e->getClaveRegistro(), QStringLiteral("4321"));
    EXPECT_TRUE(e->isUsaClave());
    EXPECT_EQ(e->getRut(), QStringLiteral("11111111-1"));
    EXPECT_TRUE(e->isRut());
    EXPECT_EQ(e->getOpstamp(), 1000);
    // What comes from the server is stored as neither pending nor new. Otherwise the next upload
    // would send the server its own data back.
    EXPECT_FALSE(e->isPendiente());
    EXPECT_FALSE(e->isNuevo());

    // The session's fingerprints of the employee follow the change.
    auto h = entorno.instalacion.insertarHuella(e, 0);
    // The fingerprint above was written straight into the database. The session has to load it
    // here, or there would be no copy for the next command to update.
    sesion.iniciarSesion();
    sesion.setUsaMayus(false);
    // Every field is sent again with another value. The empty Passwd clears the stored password
    // instead of leaving 4321 in place, and capitals are now off, so "Ana" stays as written.
    cuerpos = ejecutar("C:21:DATA_PC USER PIN=55\tNombre=Ana\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=P123"
                       "\tIsRut=0\tDesk=1\n");
    ASSERT_EQ(cuerpos, QStringList{"ID=21&Return=0&CMD=DATA"});
    e = empleado(55);
    EXPECT_EQ(e->getNombres(), QStringLiteral("Ana"));
    EXPECT_FALSE(e->isAdministradorReloj());
    EXPECT_EQ(e->getClaveRegistro(), QString());
    EXPECT_FALSE(e->isUsaClave());
    // Still one employee: the code 55 selects the row to update and no second one is added.
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);
    // The list and the map hold one fingerprint object, which names the updated employee.
    const auto nombreEnSesion = [&] {
        const auto mapa = sesion.getHuellasMapBD();
        const auto lista = sesion.getHuellasListBD();
        // Plain expectations, because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a lambda that returns a QString. The condition below therefore repeats the
        // checks before touching the first element.
        EXPECT_TRUE(mapa.contains(*h->getIdHuellaDigital()));
        EXPECT_TRUE(lista && lista->size() == 1);
        // Compares pointers, not contents. Two objects with equal data would give the empty name
        // and fail the test, since updating one would leave the other behind.
        if (!lista || lista->size() != 1 || lista->first() != mapa.value(*h->getIdHuellaDigital()))
            return QString();
        return lista->first()->getEmpleado()->getNombres().value_or(QString());
    };
    EXPECT_EQ(nombreEnSesion(), QStringLiteral("Ana"));

    // Nothing the pending send would upload back.
    EXPECT_TRUE(EmpleadoDAO().obtenerEmpleadosPendientes()->isEmpty());

    // With the fingerprint table unreadable, which fingerprints are the employee's is read from
    // the session itself.
    entorno.instalacion.ejecutarSql("ALTER TABLE huella_digital RENAME TO huella_rota");
    // The command writes the employee table, which is still there, so it succeeds with 0. The
    // session's fingerprint must take the new name even though its table can no longer be read.
    cuerpos = ejecutar(
        "C:22:DATA_PC USER PIN=55\tNombre=Eva\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=P123"
        "\tIsRut=0\tDesk=1\n");
    ASSERT_EQ(cuerpos, QStringList{"ID=22&Return=0&CMD=DATA"});
    EXPECT_EQ(nombreEnSesion(), QStringLiteral("Eva"));
}

// Two texts that begin like a valid command and do not match its pattern: a name of 41 letters,
// and one with fields missing after the name. Neither gets a reply and neither leaves an employee
// behind.
TEST_F(Comandos, DataPcUserQueNoCalzaNoTieneRespuesta) {
    const QByteArray nombre41(41, 'a');
    const QStringList cuerpos =
        ejecutar("C:22:DATA_PC USER PIN=56\tNombre=" + nombre41 + "\tApellido=b\tPri=0\tPasswd=\tUsePasswd=0\tRut="
                 "\tIsRut=0\tDesk=1\nC:23:DATA_PC USER PIN=57\tNombre=x\n");
    EXPECT_TRUE(cuerpos.isEmpty());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0);
}

// Takes one employee's fingers through the outcomes of the FP command: stored as new, refused,
// replaced under the same number, and moved from another employee. After the changes it looks at
// the table, the session and the reader's cache, since the three have to agree.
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
    // Three results in one run: stored, a TMP that is not Base64 (-12), and a code with no
    // employee (-10). Each refusal is answered on its own and does not disturb the finger stored
    // before it.
    EXPECT_EQ(cuerpos, (QStringList{"ID=30&Return=0&CMD=DATA", "ID=31&Return=-12&CMD=DATA", "ID=32&Return=-10&CMD=DATA"}));
    auto deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 1);
    EXPECT_EQ(deLuis[0]->getNumero(), 1);
    EXPECT_EQ(deLuis[0]->getTemplateByte(), pulgarLuis.left(deLuis[0]->getTemplateByte().size()));
    EXPECT_EQ(deLuis[0]->getOpstamp(), 1000);
    EXPECT_FALSE(deLuis[0]->isPendiente());
    EXPECT_TRUE(sesion.getHuellasMapBD().contains(*deLuis[0]->getIdHuellaDigital()));
    // A positive result is the id of the fingerprint found. The new finger can be recognised at
    // once, with no reload of the session.
    EXPECT_GT(VariablesSesion::getFS().buscarHuellaEnMemoria(pulgarLuis), 0);

    // The same finger number again updates that fingerprint instead of adding one.
    const QByteArray otroPulgar = plantillaDe("luis-otro");
    cuerpos = ejecutar("C:33:DATA_PC FP PIN=2\tFID=1\tSize=77\tValid=1\tTMP=" + base64(otroPulgar).toLatin1() + "\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=33&Return=0&CMD=DATA"});
    deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 1);
    // Size is stored as the command gives it, not measured from the template: 77 goes in and 77
    // comes out.
    EXPECT_EQ(deLuis[0]->getSize(), 77);
    EXPECT_EQ(deLuis[0]->getTemplateStr(), base64(otroPulgar));

    // Ana's finger sent for Luis moves to Luis under the command's number, with its own template.
    const QByteArray indiceAnaOtraVez = plantillaDe("ana-indice");
    // The template is recognised as Ana's finger 3. It becomes Luis's finger 5: Ana is left with
    // none, and Luis has two with his finger 1.
    cuerpos = ejecutar("C:34:DATA_PC FP PIN=2\tFID=5\tSize=1\tValid=1\tTMP=" + base64(indiceAnaOtraVez).toLatin1() + "\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=34&Return=0&CMD=DATA"});
    EXPECT_TRUE(huellasDe(ana).isEmpty());
    deLuis = huellasDe(luis);
    ASSERT_EQ(deLuis.size(), 2);
    // Picks the moved finger by its number, so the test does not depend on the order in which the
    // rows are read.
    const auto movida = deLuis[0]->getNumero() == 5 ? deLuis[0] : deLuis[1];
    EXPECT_EQ(movida->getNumero(), 5);
    EXPECT_EQ(movida->getTemplateByte(), indiceAna);
    // Its row changes owner in one write.
    EXPECT_EQ(movida->getIdHuellaDigital(), guardada->getIdHuellaDigital());
    // The same finger captured again must lead to the same row as before the move. Otherwise the
    // reader would still name a fingerprint by an id that is not Luis's.
    EXPECT_EQ(VariablesSesion::getFS().buscarHuellaEnMemoria(indiceAnaOtraVez),
              *movida->getIdHuellaDigital());
    EXPECT_EQ(sesion.getHuellasMapBD().value(*movida->getIdHuellaDigital())->getEmpleado()->getCodigo(), 2);
}

// The counterpart of the successful move: when the database refuses to change the owner, the
// finger must not be added to the second employee as a fallback. One person's finger under two
// employees would make recognition ambiguous.
TEST_F(Comandos, DataPcFpQueNoPuedeMoverLaHuellaNoLaDuplica) {
    auto ana = entorno.instalacion.insertarEmpleado(11, "Ana", "Paz");
    auto luis = entorno.instalacion.insertarEmpleado(12, "Luis", "Rey");
    const QByteArray indice = plantillaDe("ana-indice-fijo");
    auto guardada = entorno.instalacion.insertarHuella(ana, 3, indice);
    // Any update of a fingerprint is aborted while inserts stay allowed. A fallback that inserted
    // a new row would therefore succeed, and the row count below would show it.
    entorno.instalacion.ejecutarSql(
        "CREATE TRIGGER huella_fija BEFORE UPDATE ON huella_digital BEGIN SELECT RAISE(ABORT, 'fija'); END");

    const QStringList cuerpos = ejecutar("C:35:DATA_PC FP PIN=12\tFID=5\tSize=1\tValid=1\tTMP=" +
                                         base64(plantillaDe("ana-indice-fijo")).toLatin1() + "\nC:36:CHECK_PC\n");
    // The finger stays Ana's alone, and the server hears that the command was not done.
    EXPECT_EQ(cuerpos, (QStringList{"ID=35&Return=-3&CMD=DATA", "ID=36&Return=0&CMD=CHECK_PC"}));
    EXPECT_EQ(huellasDe(ana).size(), 1);
    EXPECT_TRUE(huellasDe(luis).isEmpty());
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 1);
    // The reader's cache must match the refusal too: the finger still leads to the row that
    // belongs to Ana.
    EXPECT_EQ(VariablesSesion::getFS().buscarHuellaEnMemoria(indice), *guardada->getIdHuellaDigital());
}

// Deletes one finger by its number, then the rest by leaving the number out. The session must
// follow each deletion in its map and in its list.
TEST_F(Comandos, DataPcDelFp) {
    auto e = entorno.instalacion.insertarEmpleado(4);
    entorno.instalacion.insertarHuella(e, 0);
    auto h1 = entorno.instalacion.insertarHuella(e, 1);
    entorno.instalacion.insertarHuella(e, 2);
    // Loads the three fingers inserted above, so that the checks on the session have something to
    // lose.
    sesion.iniciarSesion();

    // A finger the employee does not have is not there, as the server asks: 0, nothing changes.
    QStringList cuerpos = ejecutar("C:40:DATA_PC DEL_FP PIN=4\tFID=1\nC:41:DATA_PC DEL_FP PIN=4\tFID=9\n"
                                   "C:42:DATA_PC DEL_FP PIN=99\n");
    // A finger that does not exist is 0, because the state asked for already holds. An employee
    // that does not exist is -10.
    EXPECT_EQ(cuerpos, (QStringList{"ID=40&Return=0&CMD=DATA", "ID=41&Return=0&CMD=DATA",
                                    "ID=42&Return=-10&CMD=DATA"}));
    // Three fingers less number 1. The attempt on finger 9 took none of the others.
    EXPECT_EQ(huellasDe(e).size(), 2);
    // The session forgets the deleted finger too.
    EXPECT_EQ(sesion.getHuellasMapBD().size(), 2);
    EXPECT_FALSE(sesion.getHuellasMapBD().contains(*h1->getIdHuellaDigital()));
    ASSERT_TRUE(sesion.getHuellasListBD());
    EXPECT_EQ(sesion.getHuellasListBD()->size(), 2);

    // Without FID the command covers every finger left. Once they are gone the list must still
    // exist and be empty, not be missing.
    cuerpos = ejecutar("C:43:DATA_PC DEL_FP PIN=4\n");
    EXPECT_EQ(cuerpos, QStringList{"ID=43&Return=0&CMD=DATA"});
    EXPECT_TRUE(huellasDe(e).isEmpty());
    ASSERT_TRUE(sesion.getHuellasListBD());
    EXPECT_TRUE(sesion.getHuellasListBD()->isEmpty());
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

// Deleting an employee also removes its fingerprints and clockings and leaves the other employee's
// data in place. Both clockings start as pending, so the one of employee 6 has to be accepted by
// the server before the deletion can go through.
TEST_F(Comandos, DataPcDelUser) {
    auto e = entorno.instalacion.insertarEmpleado(6);
    auto otro = entorno.instalacion.insertarEmpleado(7);
    entorno.instalacion.insertarHuella(e, 0);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    entorno.instalacion.insertarRegistro(otro, EntornoCliente::reloj());
    sesion.iniciarSesion();

    // Sent twice on purpose: the second finds nobody and gets -10. The third names no code,
    // matches no pattern and has no reply, so three commands give two replies.
    const QStringList cuerpos = ejecutar("C:50:DATA_PC DEL_USER PIN=6\nC:51:DATA_PC DEL_USER PIN=6\nC:52:DATA_PC DEL_USER\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=50&Return=0&CMD=DATA", "ID=51&Return=-10&CMD=DATA"}));
    EXPECT_FALSE(empleado(6)->getIdEmpleado());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 1);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

// CLEAR LOG_PC removes clockings and keeps people; CLEAR DATA_PC removes employees, fingerprints
// and clockings. Each is answered with its own words and not with "DATA".
TEST_F(Comandos, Borrados) {
    // On an empty table there is nothing to delete, and that is a success.
    EXPECT_EQ(ejecutar("C:60:CLEAR LOG_PC\n"), QStringList{"ID=60&Return=0&CMD=CLEAR LOG_PC"});

    auto e = entorno.instalacion.insertarEmpleado(8);
    entorno.instalacion.insertarHuella(e, 0);
    // Marked as delivered by the last argument. A pending clocking would survive this command, as
    // the next test shows.
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj(), std::nullopt, 0, false);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj().addSecs(60), std::nullopt, 0, false);
    EXPECT_EQ(ejecutar("C:61:CLEAR LOG_PC\n"), QStringList{"ID=61&Return=0&CMD=CLEAR LOG_PC"});
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 0);
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);

    // This one is pending, and CLEAR DATA_PC still ends with 0 and no clockings left: it goes to
    // the server first, and the server takes it.
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    sesion.iniciarSesion();
    EXPECT_EQ(ejecutar("C:62:CLEAR DATA_PC\n"), QStringList{"ID=62&Return=0&CMD=CLEAR DATA_PC"});
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 0);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

// Clockings the server refused are still only here: the command deletes what it already has.
TEST_F(Comandos, BorrarRegistrosConservaLosPendientes) {
    auto e = entorno.instalacion.insertarEmpleado(8);
    const QDateTime desde = EntornoCliente::reloj();
    // Three delivered clockings, one hour before the pending ones and a minute apart. They are the
    // only ones the first command may delete.
    for (int i = 0; i < 3; ++i)
        entorno.instalacion.insertarRegistro(e, desde.addSecs(-3600 + 60 * i), std::nullopt, 0, false);
    for (int i = 0; i < 200; ++i) entorno.instalacion.insertarRegistro(e, desde.addSecs(60 * i));
    RegistroAsistenciaLocalDAO dao;
    entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::conEstado(503));
    // True does not mean that the server took them. It answers 503 here, and the 200 clockings are
    // still pending on the next line.
    ASSERT_TRUE(cliente.ejecutarEnviosPendientes());
    ASSERT_EQ(dao.obtenerRegistrosPendientes()->size(), 200);

    // Starting from 203 rows, the three delivered ones go and the 200 pending ones stay. Keeping
    // clockings back does not make the command fail: it is answered with 0.
    EXPECT_EQ(ejecutar("C:65:CLEAR LOG_PC\n"), QStringList{"ID=65&Return=0&CMD=CLEAR LOG_PC"});
    EXPECT_EQ(dao.obtenerCantidadRegistros(), 200);
    EXPECT_EQ(dao.obtenerRegistrosPendientes()->size(), 200);

    // They go out with the next upload, and a later command deletes them.
    entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
    // Forgets the refused upload, which carried the same lines and would otherwise be added to the
    // count below.
    entorno.servidor.olvidarPeticiones();
    ASSERT_TRUE(cliente.ejecutarEnviosPendientes());
    qsizetype lineas = 0;
    // Adds up the line ends over the requests, since the upload may be split into several. 200 in
    // total means that each clocking went out once.
    for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/cdata"))
        lineas += p.texto().count(u'\n');
    EXPECT_EQ(lineas, 200);
    EXPECT_TRUE(dao.obtenerRegistrosPendientes()->isEmpty());
    EXPECT_EQ(ejecutar("C:66:CLEAR LOG_PC\n"), QStringList{"ID=66&Return=0&CMD=CLEAR LOG_PC"});
    // Accepted clockings are no longer pending, so the same command that kept them before now
    // deletes them.
    EXPECT_EQ(dao.obtenerCantidadRegistros(), 0);
}

// With the employee table gone the command fails with -1004, a code of its own and not the -10 of
// an employee that is not there. The failure stays within that command, and the next one is
// answered as usual.
TEST_F(Comandos, FallaDeBaseDeDatos) {
    entorno.instalacion.insertarEmpleado(9);
    entorno.instalacion.ejecutarSql("ALTER TABLE empleado RENAME TO empleado_roto");
    const QStringList cuerpos = ejecutar("C:70:DATA_PC DEL_FP PIN=9\nC:71:CHECK_PC\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=70&Return=-1004&CMD=DATA", "ID=71&Return=0&CMD=CHECK_PC"}));
}

// Puts the reader's cache and the database at odds in two ways, before the run and during it, and
// then makes the fingerprint table unreadable. The first two must end as if the cache had known
// nothing. The third must answer a failure and go on.
TEST_F(Comandos, FallaNoPrevistaRespondeMenosTresYSigue) {
    // A finger stored for nobody now: what a cache still says of it does not count.
    auto e = entorno.instalacion.insertarEmpleado(10);
    const auto otro = entorno.instalacion.insertarEmpleado(11);
    const auto doce = entorno.instalacion.insertarEmpleado(12);
    // Each finger has two templates asked for under one name: one to store and one to send later
    // as the same finger. The reader recognises the second from the first, which is what leads it
    // to a row that is gone.
    const QByteArray huerfano = plantillaDe("dedo-huerfano"), otraVez = plantillaDe("dedo-huerfano");
    const QByteArray borrado = plantillaDe("dedo-borrado"), borradoOtraVez = plantillaDe("dedo-borrado");
    auto h = entorno.instalacion.insertarHuella(e, 0, huerfano);
    ASSERT_TRUE(VariablesSesion::getFS().iniciarBD());
    // Loads the finger into the reader's cache before plain SQL deletes its row. From then on the
    // cache names an id that the table does not have.
    VariablesSesion::getFS().cargarTemplateEnMemoriaFromDB(h);
    entorno.instalacion.ejecutarSql("DELETE FROM huella_digital");
    EXPECT_EQ(ejecutar("C:80:DATA_PC FP PIN=10\tFID=0\tSize=1\tValid=1\tTMP=" + base64(otraVez).toLatin1() +
                       "\nC:81:CHECK_PC\n"),
              (QStringList{"ID=80&Return=0&CMD=DATA", "ID=81&Return=0&CMD=CHECK_PC"}))
        << "the reader's cache knew a fingerprint the database no longer holds";
    const auto deDiez = huellasDe(e);
    EXPECT_EQ(deDiez.size(), 1);
    // The size is tested again inside the condition because the expectation above does not stop
    // the test, and reading the first element of an empty list would.
    EXPECT_TRUE(deDiez.size() == 1 && deDiez[0]->getTemplateByte() == otraVez);

    // Deleted during the run, as the employee table deletes fingers (no cache hears of it).
    entorno.instalacion.insertarHuella(otro, 1, borrado);
    // The callback is given the number of the reply. At the first it deletes the row of employee
    // 11 while the run is under way, so a cache filled before the run would be out of date.
    ClienteConPausas borrador([&](int respuesta) {
        if (respuesta == 1)
            entorno.instalacion.ejecutarSql(
                "DELETE FROM huella_digital WHERE id_empleado = (SELECT id_empleado FROM empleado WHERE "
                "codigo = 11)");
    });
    EXPECT_EQ(ejecutar("C:82:CHECK_PC\nC:83:DATA_PC FP PIN=12\tFID=1\tSize=1\tValid=1\tTMP=" +
                           base64(borradoOtraVez).toLatin1() + "\n",
                       borrador),
              (QStringList{"ID=82&Return=0&CMD=CHECK_PC", "ID=83&Return=0&CMD=DATA"}));
    // The finger belongs to employee 12 alone. The trace of its former owner neither blocked the
    // command nor brought the old row back.
    EXPECT_EQ(huellasDe(doce).size(), 1);
    EXPECT_TRUE(huellasDe(otro).isEmpty());

    // The fingerprints cannot be read: -3, and the next command runs.
    entorno.instalacion.ejecutarSql("ALTER TABLE huella_digital RENAME TO huella_rota");
    ::testing::internal::CaptureStderr();
    const QStringList cuerpos =
        ejecutar("C:84:DATA_PC FP PIN=10\tFID=2\tSize=1\tValid=1\tTMP=" + base64(otraVez).toLatin1() +
                 "\nC:85:CHECK_PC\n");
    ::testing::internal::GetCapturedStderr();
    // An unreadable fingerprint table gives -3, while the missing employee table of the test
    // before gave -1004: the code depends on where the failure happens. The run goes on in both.
    EXPECT_EQ(cuerpos, (QStringList{"ID=84&Return=-3&CMD=DATA", "ID=85&Return=0&CMD=CHECK_PC"}));
}

// ---------------------------------------------------------------- failures answered as such

TEST_F(Comandos, EscrituraRechazadaRespondeMenosTresYNoCambiaNada) {
    auto ana = entorno.instalacion.insertarEmpleado(6, "Ana", "Paz");
    auto luis = entorno.instalacion.insertarEmpleado(7, "Luis", "Rey");
    entorno.instalacion.insertarHuella(ana, 0, plantillaDe("ana-0"));
    entorno.instalacion.insertarHuella(ana, 1, plantillaDe("ana-1"));
    entorno.instalacion.insertarHuella(luis, 2, plantillaDe("luis-2"));
    const QByteArray dedoDeLuis = plantillaDe("luis-2");
    // Delivered: "CLEAR LOG_PC" would delete them.
    entorno.instalacion.insertarRegistro(ana, EntornoCliente::reloj(), std::nullopt, 0, false);
    entorno.instalacion.insertarRegistro(ana, EntornoCliente::reloj().addSecs(60), std::nullopt, 0, false);
    entorno.instalacion.insertarRegistro(luis, EntornoCliente::reloj(), std::nullopt, 0, false);
    // Loads the five... fingers into the session, so the snapshot can show whether a refused write
    // changed it all the same.
    sesion.iniciarSesion();
    const QByteArray nueva = plantillaDe("ana-nueva");

    // Everything a command could change, in the database and in the session.
    auto foto = [&] {
        // Holds the row ids and the template texts as well as the counts. A finger deleted and
        // inserted again with the same data would have another id and would show as a change.
        QStringList f;
        f << QString::number(EmpleadoDAO().obtenerCantidadEmpleados())
          << QString::number(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros());
        for (const auto& e : EmpleadoDAO().obtenerListaEmpleados()) {
            f << QString::number(e->getCodigo()) + e->getNombres().value_or(QString());
            for (const auto& h : huellasDe(e)) {
                f << QString::number(*h->getIdHuellaDigital()) + ":" + QString::number(h->getNumero()) + ":" +
                         h->getTemplateStr().value_or(QString());
            }
        }
        for (const auto& h : sesion.getHuellasMapBD()) {
            f << "s" + QString::number(*h->getIdHuellaDigital()) +
                     h->getEmpleado()->getNombres().value_or(QString());
        }
        // The list is recorded apart from the map, because a command could update one and forget
        // the other.
        f << "l" + QString::number(sesion.getHuellasListBD()->size());
        return f;
    };
    const QStringList antes = foto();

    // The first field is the middle part of a trigger statement: when it fires, on which table
    // and, in some cases, for which row. The reply is compared whole, so the command's word is
    // checked along with the -3.
    struct Caso {
        const char* rechazo;  // the write the database refuses
        QByteArray comando;
        QString respuesta;
    };
    // The cases with a WHEN refuse one row of several. For DEL_FP the refusal falls on finger 1
    // and not on finger 0; for CLEAR LOG_PC, on Luis's clocking and not on Ana's two. The rows the
    // database would have let go must be back as well, so each command has to undo its work as a
    // whole.
    const Caso casos[] = {
        {"BEFORE DELETE ON empleado", "C:140:DATA_PC DEL_USER PIN=6", "ID=140&Return=-3&CMD=DATA"},
        {"BEFORE DELETE ON registro_asistencia_local", "C:141:DATA_PC DEL_USER PIN=6",
         "ID=141&Return=-3&CMD=DATA"},
        {"BEFORE DELETE ON huella_digital WHEN OLD.numero = 1", "C:142:DATA_PC DEL_FP PIN=6",
         "ID=142&Return=-3&CMD=DATA"},
        {"BEFORE UPDATE ON empleado", comandoUsuario(143, 6, "Otra"), "ID=143&Return=-3&CMD=DATA"},
        {"BEFORE INSERT ON empleado", comandoUsuario(144, 60, "Nadie"), "ID=144&Return=-3&CMD=DATA"},
        {"BEFORE UPDATE ON huella_digital", comandoHuella(145, 6, 1, nueva), "ID=145&Return=-3&CMD=DATA"},
        {"BEFORE INSERT ON huella_digital", comandoHuella(146, 6, 7, nueva), "ID=146&Return=-3&CMD=DATA"},
        // Luis's finger for Ana's number 1: it would move and replace hers.
        {"BEFORE DELETE ON huella_digital", comandoHuella(149, 6, 1, dedoDeLuis),
         "ID=149&Return=-3&CMD=DATA"},
        {"BEFORE UPDATE ON huella_digital", comandoHuella(150, 6, 1, dedoDeLuis),
         "ID=150&Return=-3&CMD=DATA"},
        {"BEFORE DELETE ON registro_asistencia_local WHEN OLD.id_empleado = "
         "(SELECT id_empleado FROM empleado WHERE codigo = 7)",
         "C:147:CLEAR LOG_PC", "ID=147&Return=-3&CMD=CLEAR LOG_PC"},
        {"BEFORE DELETE ON empleado WHEN OLD.codigo = 7", "C:148:CLEAR DATA_PC",
         "ID=148&Return=-3&CMD=CLEAR DATA_PC"},
    };
    for (const Caso& c : casos) {
        // The trigger exists for one case and is dropped at the end of the pass. Left in place it
        // would clash with the next of the same name and refuse writes that the next case does not
        // mean to refuse.
        entorno.instalacion.ejecutarSql(
            (QByteArray("CREATE TRIGGER rechazo ") + c.rechazo + " BEGIN SELECT RAISE(ABORT, 'no'); END")
                .constData());
        EXPECT_EQ(ejecutar(c.comando + "\n"), QStringList{c.respuesta}) << c.comando.constData();
        // Every case compares with the one snapshot taken before the loop, so a change that
        // slipped through in one case would also show in those after it.
        EXPECT_EQ(foto(), antes) << c.comando.constData();
        entorno.instalacion.ejecutarSql("DROP TRIGGER rechazo");
    }
}

// ---------------------------------------------------------------- command lines and their words

TEST_F(Comandos, RespuestaConFinesDeLineaCrLf) {
    const QByteArray pulgar = plantillaDe("eva-pulgar-crlf");
    // The carriage return must not stay attached to the last field of a line. In the fingerprint
    // command that field is the Base64 text, where a stray character would give -12 instead of 0.
    const QStringList cuerpos = ejecutar(comandoUsuario(150, 5, "Eva") + "\r\n" +
                                         comandoHuella(151, 5, 0, pulgar) + "\r\nC:152:CHECK_PC\r\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=150&Return=0&CMD=DATA", "ID=151&Return=0&CMD=DATA",
                                    "ID=152&Return=0&CMD=CHECK_PC"}));
    const auto eva = empleado(5);
    ASSERT_TRUE(eva->getIdEmpleado());
    EXPECT_EQ(eva->getNombres(), QStringLiteral("Eva"));
    const auto huellas = huellasDe(eva);
    ASSERT_EQ(huellas.size(), 1);
    EXPECT_EQ(huellas[0]->getTemplateByte(), pulgar);
    // The stored text is compared too: a carriage return kept at its end would not show in the
    // decoded bytes.
    EXPECT_EQ(huellas[0]->getTemplateStr(), base64(pulgar));
}

// A command is known by how its text begins. Words such as CLEAR LOG_PC inside a value or after
// another word must not set anything off, since acting on them would erase data.
TEST_F(Comandos, PalabraDeComandoEnLosDatosNoEsElComando) {
    auto e = entorno.instalacion.insertarEmpleado(9);
    entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj());
    sesion.setUsaMayus(true);
    struct Caso {
        QByteArray comando;
        QString respuesta;
    };
    // The first two do not begin with a known word and are unknown commands. The other two are
    // valid and create employees whose names happen to be command words.
    const Caso casos[] = {
        {"C:160:SET USER Nombre=CLEAR LOG_PC", "ID=160&Return=-1002&CMD=UNKNOWN CMD"},
        {"C:161:X CLEAR DATA_PC", "ID=161&Return=-1002&CMD=UNKNOWN CMD"},
        {comandoUsuario(162, 58, "INFO_PC"), "ID=162&Return=0&CMD=DATA"},
        {comandoUsuario(163, 59, "CLEAR DATA_PC"), "ID=163&Return=0&CMD=DATA"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ejecutar(c.comando + "\n"), QStringList{c.respuesta}) << c.comando.constData();
    // The clocking inserted at the start is still there, so neither form of CLEAR ran.
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 1);
    EXPECT_EQ(empleado(58)->getNombres(), QStringLiteral("INFO_PC"));
    EXPECT_EQ(empleado(59)->getNombres(), QStringLiteral("CLEAR DATA_PC"));
    // Employee 9 and the two created here. Running CLEAR DATA_PC from the name of employee 59
    // would have emptied the table.
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 3);
}

// Three texts that a lenient decoder could accept by stopping early or by skipping what it does
// not know: a zero byte in the middle, a space at the end, and a letter outside ASCII halfway.
// Each is refused with -12 and stores nothing.
TEST_F(Comandos, PlantillaQueNoEsTodaBase64NoSeGuarda) {
    entorno.instalacion.insertarEmpleado(4);
    const QByteArray b64 = plantillaDe("con-nulo").toBase64();
    // The zero byte is appended by itself because a string literal would end there. What comes
    // before it is a complete valid template, so reading the text only up to the zero would store
    // it.
    QByteArray conNulo = "C:170:DATA_PC FP PIN=4\tFID=0\tSize=9\tValid=1\tTMP=" + b64;
    conNulo.append('\0');
    conNulo.append("QUJD");
    const QStringList cuerpos =
        ejecutar(conNulo + "\nC:171:DATA_PC FP PIN=4\tFID=1\tSize=9\tValid=1\tTMP=" + b64 +
                 " \nC:172:DATA_PC FP PIN=4\tFID=2\tSize=9\tValid=1\tTMP=" + b64.left(b64.size() / 2) +
                 "\xc3\xb1" + b64.mid(b64.size() / 2) + "\n");
    EXPECT_EQ(cuerpos, (QStringList{"ID=170&Return=-12&CMD=DATA", "ID=171&Return=-12&CMD=DATA",
                                    "ID=172&Return=-12&CMD=DATA"}));
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

// A text whose bits after the last byte are not zero is not the Base64 of the bytes it would
// decode to: stored, the fingerprint's text would not be its template's.
TEST_F(Comandos, PlantillaBase64NoCanonicaNoSeGuarda) {
    auto eva = entorno.instalacion.insertarEmpleado(5);
    struct Caso {
        std::string dedo;
        QByteArray canonico, otro;  // the last four characters
        int masBytes;
    };
    const Caso casos[] = {{"eva-menique", "QQ==", "QR==", 1}, {"eva-anular", "QUI=", "QUJ=", 2}};
    for (int numero = 0; numero < 2; ++numero) {
        const Caso& c = casos[numero];
        // Adds one or two bytes so that the Base64 ends with filling bits. The template is still
        // accepted with them, as the second command of each pass shows.
        const QByteArray plantilla = plantillaDe(c.dedo) + QByteArray("AB").left(c.masBytes);
        const QByteArray texto = plantilla.toBase64();
        // The expected ending depends on the template's length being a multiple of three. If it
        // were not, replacing the last four characters would no longer test what is meant.
        ASSERT_TRUE(texto.endsWith(c.canonico)) << texto.right(4).constData();
        const QByteArray noCanonico = texto.left(texto.size() - 4) + c.otro;
        const QByteArray comando = "\tFID=" + QByteArray::number(numero) + "\tSize=9\tValid=1\tTMP=";
        // Ids of their own.
        const QByteArray id = QByteArray::number(180 + 2 * numero),
                         otroId = QByteArray::number(181 + 2 * numero);
        EXPECT_EQ(ejecutar("C:" + id + ":DATA_PC FP PIN=5" + comando + noCanonico + "\n"),
                  QStringList{"ID=" + id + "&Return=-12&CMD=DATA"})
            << c.otro.constData();
        // The pass number is also how many fingers were stored before, so this says that the
        // refused text added none: 0 on the first pass and 1 on the second.
        EXPECT_EQ(huellasDe(eva).size(), numero);
        // The same bytes in their proper spelling and for the same finger. Only the text differs
        // from the refused command, so the text must be the cause of the refusal.
        EXPECT_EQ(ejecutar("C:" + otroId + ":DATA_PC FP PIN=5" + comando + texto + "\n"),
                  QStringList{"ID=" + otroId + "&Return=0&CMD=DATA"})
            << c.canonico.constData();
        const auto huellas = huellasDe(eva);
        ASSERT_EQ(huellas.size(), numero + 1);
        for (const auto& h : huellas) {
            // On the second pass the finger of the first is in the list as well, and it has
            // another template.
            if (h->getNumero() != numero) continue;
            EXPECT_EQ(h->getTemplateStr(), QString::fromLatin1(texto));
            EXPECT_EQ(h->getTemplateByte(), plantilla);
        }
    }
}

// Canonical Base64 of bytes the reader cannot take as a template is refused like text that does
// not decode: stored over a finger, it would replace it with something that never matches. So
// is a template whose header and checksum are well-formed and whose features are all zero.
TEST_F(Comandos, BytesQueNoSonPlantillaNoSeGuardanNiReemplazanElDedo) {
    auto ana = entorno.instalacion.insertarEmpleado(3, "Ana", "Paz");
    const QByteArray indice = plantillaDe("ana-indice-bueno");
    const QByteArray otroIndice = plantillaDe("ana-indice-nuevo");
    // A copy that is then changed in place. Asking a QByteArray for writable data separates it
    // from the one it was copied from, so the good template keeps its features.
    QByteArray sinRasgos = indice;
    PlantillaPrueba::sinRasgos(reinterpret_cast<uint8_t*>(sinRasgos.data()));
    const auto guardada = entorno.instalacion.insertarHuella(ana, 1, indice);
    const int64_t id = *guardada->getIdHuellaDigital();
    sesion.iniciarSesion();

    // Besides the reply, each case names the template that must remain afterwards. For the refused
    // ones that is the original, which is how the test tells a refusal from a replacement.
    struct Caso {
        const char* texto;
        QByteArray tmp;
        const char* retorno;
        QByteArray plantillaQueQueda;
    };
    // The one that is taken last: it changes the finger.
    const Caso casos[] = {
        {"tres bytes", "QUJD", "-12", indice},
        {"Base64 no canónico", "QR==", "-12", indice},
        {"rasgos en cero", sinRasgos.toBase64(), "-12", indice},
        {"una plantilla", otroIndice.toBase64(), "0", otroIndice},
    };
    // Ids 190 to 193, one for each case, so that none can be taken for a command already run.
    int numeroComando = 190;
    for (const Caso& c : casos) {
        const QByteArray idComando = QByteArray::number(numeroComando++);
        EXPECT_EQ(
            ejecutar("C:" + idComando + ":DATA_PC FP PIN=3\tFID=1\tSize=3\tValid=1\tTMP=" + c.tmp + "\n"),
            QStringList{"ID=" + idComando + "&Return=" + c.retorno + "&CMD=DATA"})
            << c.texto;
        const auto huellas = huellasDe(ana);
        ASSERT_EQ(huellas.size(), 1) << c.texto;
        // The id stays the same even in the case that is accepted: the finger is updated in its
        // row, not deleted and added again.
        EXPECT_EQ(huellas[0]->getIdHuellaDigital(), id) << c.texto;
        EXPECT_EQ(huellas[0]->getTemplateByte(), c.plantillaQueQueda) << c.texto;
        // The reader's cache is asked for the template that should remain. A command that refused
        // to store but had already touched the cache would fail here.
        EXPECT_EQ(VariablesSesion::getFS().buscarHuellaEnMemoria(c.plantillaQueQueda), id) << c.texto;
        ASSERT_TRUE(sesion.getHuellasMapBD().contains(id)) << c.texto;
        EXPECT_EQ(sesion.getHuellasMapBD().value(id)->getTemplateByte(), c.plantillaQueQueda) << c.texto;
    }
    // Below 1 means not found. After the replacement the old finger must no longer open anything,
    // or both would be recognised as the same person.
    EXPECT_LT(VariablesSesion::getFS().buscarHuellaEnMemoria(indice), 1);

    // With nothing in the reader's cache (no finger to compare with) they are refused too.
    auto luis = entorno.instalacion.insertarEmpleado(4, "Luis", "Rey");
    entorno.instalacion.ejecutarSql("DELETE FROM huella_digital");
    // The rows were deleted by plain SQL, so the cache is emptied apart from them and the session
    // is loaded again from a table with no fingers. The refusal then has to come from the bytes
    // themselves and not from a comparison.
    VariablesSesion::getFS().freeBD();
    sesion.iniciarSesion();
    EXPECT_EQ(ejecutar("C:199:DATA_PC FP PIN=4\tFID=0\tSize=3\tValid=1\tTMP=QUJD\n"),
              QStringList{"ID=199&Return=-12&CMD=DATA"});
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    EXPECT_TRUE(sesion.getHuellasMapBD().isEmpty());
}

// A code or finger number ends where its field ends (a tab or the end of the command), and a
// command word where the text ends or its data begins. Any other command matches no pattern:
// no reply, nothing changes. The well-formed ones beside them do what they say.
TEST_F(Comandos, NumeroOPalabraQueNoTerminaConSuCampoNoEsComando) {
    // The codes and finger numbers are the ones a careless reading would hit. "4.2" cut at the dot
    // is 4, "42x" is 42, and 1234567890 cut to nine digits is 123456789; for fingers, "123" and
    // "12x" give 12 and "1.2" gives 1. Each of those rows exists, so a wrong match would show.
    for (int32_t codigo : {4, 42, 100, 200, 123456789}) {
        const auto e = entorno.instalacion.insertarEmpleado(codigo);
        entorno.instalacion.insertarHuella(e, 1);
        entorno.instalacion.insertarHuella(e, 12);
        entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj(), std::nullopt, 0, false);
    }
    sesion.iniciarSesion();
    // Each employee with its name and finger numbers; the records; the session's fingerprints.
    auto foto = [&] {
        QStringList f;
        for (const auto& e : EmpleadoDAO().obtenerListaEmpleados()) {
            QList<int32_t> numeros;
            for (const auto& h : huellasDe(e)) numeros << h->getNumero();
            // Sorted so that two snapshots can be compared as text whatever the order in which the
            // fingers are read.
            std::sort(numeros.begin(), numeros.end());
            QString linea = QString::number(e->getCodigo()) + ":" + e->getNombres().value_or(QString());
            for (int32_t n : numeros) linea += " " + QString::number(n);
            f << linea;
        }
        f << "registros " + QString::number(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros())
          << "sesión " + QString::number(sesion.getHuellasMapBD().size());
        return f;
    };
    const QStringList antes = foto();

    // Stops right after "Desk=" so that two cases can finish it in different wrong ways, "1x" and
    // "10".
    const QByteArray usuario42 =
        "DATA_PC USER PIN=42\tNombre=Otra\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut="
        "\tIsRut=0\tDesk=";
    struct Caso {
        QByteArray comando;
        const char* respuesta;  // empty: none
    };
    // The reply depends on where the fault is. A bad field after DATA_PC matches no pattern and
    // gets nothing, while a word that merely starts like CLEAR LOG_PC is a different, unknown word
    // and gets -1002.
    const Caso malformados[] = {
        {"DATA_PC DEL_USER PIN=1234567890", ""},
        {"DATA_PC DEL_USER PIN=42x", ""},
        {"DATA_PC DEL_USER PIN=4.2", ""},
        {"DATA_PC DEL_USER PIN=42,100", ""},
        {"DATA_PC DEL_FP PIN=100\tFID=123", ""},
        {"DATA_PC DEL_FP PIN=100\tFID=12x", ""},
        {"DATA_PC DEL_FP PIN=100\tFID=1.2", ""},
        {"DATA_PC DEL_FP PIN=200\tFID=x", ""},
        {"DATA_PC DEL_FP PIN=200\tFID=", ""},
        {"DATA_PC DEL_FP PIN=200\tDesk=1\tFID=x", ""},
        {"DATA_PC DEL_FP PIN=200x", ""},
        {"DATA_PC DEL_FP PIN=1234567890\tFID=1", ""},
        {"DATA_PC DEL_FP PIN=1234567890", ""},
        // The form for all fingers has nothing after the code.
        {"DATA_PC DEL_FP PIN=200\tDesk=1", ""},
        {usuario42 + "1x", ""},
        {usuario42 + "10", ""},
        {"CLEAR LOG_PCX", "-1002&CMD=UNKNOWN CMD"},
        {"CLEAR DATA_PC2", "-1002&CMD=UNKNOWN CMD"},
        {"CLEAR DATA_PC_TODO", "-1002&CMD=UNKNOWN CMD"},
    };
    // The numbering runs on from this table, 300 to 318, into the next, 319 to 324, so no command
    // repeats an id.
    int id = 300;
    for (const Caso& c : malformados) {
        const QByteArray numero = QByteArray::number(id++);
        // An empty text stands for no reply at all, which is an empty list and not a list with an
        // empty reply.
        const QStringList respuesta =
            *c.respuesta ? QStringList{"ID=" + numero + "&Return=" + c.respuesta} : QStringList{};
        EXPECT_EQ(ejecutar("C:" + numero + ":" + c.comando + "\n"), respuesta) << c.comando.constData();
        EXPECT_EQ(foto(), antes) << c.comando.constData();
    }

    // The same forms ending where they should. A further field after a tab is accepted when the
    // finger number came before it, or in DEL_USER and USER, but not in the form of DEL_FP that
    // names no finger.
    const Caso bienFormados[] = {
        {"DATA_PC DEL_FP PIN=100\tFID=12", "0&CMD=DATA"},
        {"DATA_PC DEL_FP PIN=200", "0&CMD=DATA"},
        {"DATA_PC DEL_FP PIN=4\tFID=1\tDesk=1", "0&CMD=DATA"},
        {"DATA_PC DEL_USER PIN=42\tDesk=1", "0&CMD=DATA"},
        {"DATA_PC DEL_USER PIN=123456789", "0&CMD=DATA"},
        {"DATA_PC USER PIN=100\tNombre=Otra\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1"
         "\tOtro=1",
         "0&CMD=DATA"},
    };
    for (const Caso& c : bienFormados) {
        const QByteArray numero = QByteArray::number(id++);
        EXPECT_EQ(ejecutar("C:" + numero + ":" + c.comando + "\n"),
                  QStringList{"ID=" + numero + "&Return=" + c.respuesta})
            << c.comando.constData();
    }
    // The six commands together: 4 loses finger 1, 100 loses finger 12 and is renamed, 200 loses
    // both fingers, and 42 and 123456789 are deleted. Five clockings less two leave three, and the
    // session keeps finger 12 of employee 4 and finger 1 of employee 100.
    EXPECT_EQ(foto(), (QStringList{"4:Juan 12", "100:Otra 1", "200:Juan", "registros 3", "sesión 2"}));
}

// Each pattern applies where the command's own text begins, and each value ends at its field's
// tab or at the end of the text. A malformed text changes nothing, not even the row that a
// complete command written inside one of its values names (beside each, the row it could
// change). The well-formed ones beside them do what they say and nothing else.
TEST_F(Comandos, UnTextoMalformadoNoCambiaNiLaFilaQueNombraDentro) {
    // Names are stored in capitals, which is why the expected rows below say ANA:MARIA for a
    // command that says Ana:Maria.
    sesion.setUsaMayus(true);
    std::map<QByteArray, QString> nombres;  // template -> name of the finger
    // Makes a template and notes its name under its bytes, so that a snapshot can say "1:501-1"
    // instead of the template itself. A finger holding another one's template is then seen by its
    // name.
    auto plantilla = [&](const std::string& nombre) {
        const QByteArray p = plantillaDe(nombre);
        nombres[p] = QString::fromStdString(nombre);
        return p;
    };
    // A separate employee for most of the cases, with fingers 1 and 2, so that damage done by one
    // case is not hidden by another that aims at the same row.
    for (int32_t codigo = 500; codigo <= 516; ++codigo) {
        const auto e = entorno.instalacion.insertarEmpleado(codigo, "JUAN", "PAZ");
        for (int32_t numero : {1, 2})
            entorno.instalacion.insertarHuella(
                e, numero, plantilla(std::to_string(codigo) + "-" + std::to_string(numero)));
        // The server has it: a deletion of the employee may take it.
        entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj(), std::nullopt, 0, false);
    }
    // Made before the commands run so that their names are known to the snapshots. Two are for a
    // finger 3 that does not exist yet, and one replaces finger 1 of employee 515.
    const QByteArray nuevo503 = plantilla("503-3").toBase64(), nuevo513 = plantilla("513-3").toBase64(),
                     nuevo515 = plantilla("515-nuevo").toBase64();
    sesion.iniciarSesion();

    // One line per employee: code, names, each finger's number with the name of its template;
    // then the records and the session's fingerprints.
    auto fila = [&](const std::shared_ptr<Empleado>& e) {
        // The fingers are part of the employee's line, so one text comparison covers names, rights
        // and templates.
        const QStringList dedos = dedosDe(e, nombres);
        QString linea = QString::number(e->getCodigo()) + ":" + e->getNombres().value_or(QString()) + " " +
                        e->getApellidos().value_or(QString()) + (e->isAdministradorReloj() ? " admin" : "");
        for (const QString& d : dedos) linea += " " + d;
        return linea;
    };
    auto foto = [&] {
        QStringList f;
        for (const auto& e : EmpleadoDAO().obtenerListaEmpleados()) f << fila(e);
        f << "registros " + QString::number(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros())
          << "sesión " + QString::number(sesion.getHuellasMapBD().size());
        return f;
    };
    const QByteArray resto = "\tPri=14\tPasswd=1234\tUsePasswd=1\tRut=\tIsRut=0\tDesk=1";
    const QByteArray datosHuella = "\tSize=9\tValid=1\tTMP=";

    struct Malformado {
        QByteArray comando;
        const char* respuesta;  // empty: none
        int32_t fila;           // the row it could change
    };
    // In the first case a search for the pattern anywhere in the text would skip the broken start
    // and rename 501, the code written inside the name. The cases ending in ":x" check that a
    // value is not cut at a colon. The last one does match, because TMP takes whatever follows;
    // its text is then not Base64, so it is answered with -12.
    const Malformado malformados[] = {
        {"DATA_PC USER PIN=500x\tNombre=USER PIN=501\tNombre=MAL\tApellido=MAL" + resto, "", 501},
        {"DATA_PC USER PIN=500\tNombre=ANA\tApellido=PAZ\tPri=14x\tApellido=MAL" + resto, "", 500},
        {"DATA_PC FP PIN=502x\tFP PIN=503\tFID=3" + datosHuella + nuevo503, "", 503},
        {"DATA_PC DEL_USER PIN=504x\tDEL_USER PIN=505", "", 505},
        {"DATA_PC DEL_FP PIN=506x\tDEL_FP PIN=507", "", 507},
        {"DATA_PC DEL_USER PIN=508:x", "", 508},
        {"DATA_PC USER PIN=509\tNombre=MAL\tApellido=MAL" + resto + ":x", "", 509},
        {"DATA_PC DEL_FP PIN=510:x", "", 510},
        {"DATA_PC DEL_FP PIN=511\tFID=1:x", "", 511},
        {"DATA_PC DEL_FP PIN=512\tfid=1", "", 512},
        {"DATA_PC DEL_FP PIN=514\t FID=1", "", 514},
        {"DATA_PC DEL_FP PIN=516\tDesk=1", "", 516},
        {"DATA_PC FP PIN=513\tFID=3:x" + datosHuella + nuevo513, "", 513},
        {"DATA_PC FP PIN=513\tFID=3" + datosHuella + nuevo513 + ":x", "-12&CMD=DATA", 513},
    };
    int id = 600;
    for (const Malformado& c : malformados) {
        // Taken again before each command, so a failure points to the command that caused it and
        // not to an earlier one.
        const QStringList antes = foto();
        const QByteArray numero = QByteArray::number(id++);
        const QStringList respuesta =
            *c.respuesta ? QStringList{"ID=" + numero + "&Return=" + c.respuesta} : QStringList{};
        EXPECT_EQ(ejecutar("C:" + numero + ":" + c.comando + "\n"), respuesta) << c.comando.constData();
        EXPECT_EQ(foto(), antes) << c.comando.constData() << " (could change " << c.fila << ")";
    }

    struct BienFormado {
        QByteArray comando;
        int32_t codigo;
        QString fila;  // the employee's line afterwards; empty: deleted
    };
    // These are the rows the malformed texts could have hit, now reached properly. "02" and "01"
    // are read as numbers and mean fingers 2 and 1: the first deletes finger 2 and the second
    // replaces finger 1 instead of adding another.
    const BienFormado bienFormados[] = {
        {"DATA_PC USER PIN=501\tNombre=Ana:Maria\tApellido=Paz" + resto, 501,
         "501:ANA:MARIA PAZ admin 1:501-1 2:501-2"},
        {"DATA_PC FP PIN=503\tFID=3" + datosHuella + nuevo503, 503, "503:JUAN PAZ 1:503-1 2:503-2 3:503-3"},
        {"DATA_PC DEL_USER PIN=505", 505, ""},
        {"DATA_PC DEL_FP PIN=507", 507, "507:JUAN PAZ"},
        {"DATA_PC DEL_FP PIN=512\tFID=1", 512, "512:JUAN PAZ 2:512-2"},
        {"DATA_PC DEL_FP PIN=514\tFID=02", 514, "514:JUAN PAZ 1:514-1"},
        {"DATA_PC FP PIN=515\tFID=01" + datosHuella + nuevo515, 515, "515:JUAN PAZ 1:515-nuevo 2:515-2"},
        {"DATA_PC FP PIN=513\tFID=3" + datosHuella + nuevo513, 513, "513:JUAN PAZ 1:513-1 2:513-2 3:513-3"},
    };
    for (const BienFormado& c : bienFormados) {
        // The expected result is built from this snapshot, which already contains what the
        // commands before it changed.
        const QStringList previa = foto();
        const QByteArray numero = QByteArray::number(id++);
        EXPECT_EQ(ejecutar("C:" + numero + ":" + c.comando + "\n"),
                  QStringList{"ID=" + numero + "&Return=0&CMD=DATA"})
            << c.comando.constData();
        // Only its row changes (and what follows from it: records, the session).
        QStringList esperada;
        const QString prefijo = QString::number(c.codigo) + ":";
        // Copies the earlier lines, putting the new one in the place of the employee concerned.
        // For a deletion, such as that of 505, its line is left out. The two lines with totals are
        // dropped here and from the later snapshot, since they may rightly change.
        for (const QString& linea : previa) {
            if (linea.startsWith(prefijo)) {
                if (!c.fila.isEmpty()) esperada << c.fila;
            } else if (!linea.startsWith(QLatin1String("registros")) &&
                       !linea.startsWith(QStringLiteral("sesión"))) {
                esperada << linea;
            }
        }
        QStringList despues = foto();
        despues.removeIf([](const QString& l) {
            return l.startsWith(QLatin1String("registros")) || l.startsWith(QStringLiteral("sesión"));
        });
        EXPECT_EQ(despues, esperada) << c.comando.constData();
    }
    // The session holds what the database holds.
    EXPECT_EQ(sesion.getHuellasMapBD().size(), HuellaDigitalDAO().obtenerCantidadHuellas());
}

// A clocking the server has not accepted is never deleted with its employee: the deletion sends
// the pending clockings first and deletes only once the server took every one. While it refuses
// them (or they get no complete reply) the command gets -3 and nothing is deleted.
TEST_F(Comandos, BorrarEmpleadosEnviaAntesSusMarcacionesPendientes) {
    // Ana has one delivered clocking and three pending, Luis two pending. The delivered one shows
    // that the upload before a deletion carries what is missing at the server and not everything
    // the employee has.
    const auto ana = entorno.instalacion.insertarEmpleado(30, "Ana", "Paz");
    const auto luis = entorno.instalacion.insertarEmpleado(31, "Luis", "Rey");
    entorno.instalacion.insertarHuella(ana, 0);
    entorno.instalacion.insertarHuella(luis, 0);
    const QDateTime t = EntornoCliente::reloj();
    entorno.instalacion.insertarRegistro(ana, t.addSecs(-3600), std::nullopt, 0, false);
    for (int i = 0; i < 3; ++i)
        entorno.instalacion.insertarRegistro(ana, t.addSecs(60 * i), std::nullopt, i % 2);
    // Luis's clockings fall between Ana's in time, at 30 and 90 seconds against 0, 60 and 120, so
    // an upload in order of time would mix the two employees.
    for (int i = 0; i < 2; ++i) entorno.instalacion.insertarRegistro(luis, t.addSecs(30 + 60 * i));
    sesion.iniciarSesion();

    // Employees, fingerprints, records (with how many are pending) and the session.
    auto foto = [&] {
        QStringList f;
        for (const auto& e : EmpleadoDAO().obtenerListaEmpleados()) {
            int pendientes = 0;
            const auto registros =
                RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocalPorEmpleado(e);
            // Pending clockings are counted apart from the total, because a refused deletion must
            // also leave them pending. Marked as sent, they would never reach the server.
            for (const auto& r : registros) pendientes += r->isPendiente() ? 1 : 0;
            f << QStringLiteral("%1: %2 huellas, %3 registros, %4 pendientes")
                     .arg(e->getCodigo())
                     .arg(huellasDe(e).size())
                     .arg(registros.size())
                     .arg(pendientes);
        }
        f << "sesión " + QString::number(sesion.getHuellasMapBD().size());
        return f;
    };
    // The attendance lines the server got, and whether each came before the command's reply.
    auto lineasAntesDeLaRespuesta = [&] {
        QStringList lineas;
        for (const auto& p : entorno.servidor.peticiones()) {
            // Stops at the first reply to a command. Clockings sent after it are not counted, so a
            // deletion that answered first and uploaded later would give an empty list.
            if (p.ruta == "/iclock/devicecmd") break;
            if (p.metodo == "POST" && p.parametro("table") == QStringLiteral("ATTLOG"))
                for (const QString& l : p.texto().split(u'\n', Qt::SkipEmptyParts))
                    lineas << l.section(u'\t', 0, 0);
        }
        return lineas;
    };
    const QStringList antes = foto();
    // Three ways of not accepting: a failing status, a 200 whose body says ERROR, and an answer
    // that breaks off. The second shows that the status alone does not settle that the clockings
    // were taken.
    const struct {
        const char* caso;
        RespuestaGuion registros;
    } rechazos[] = {
        {"estado 503", RespuestaGuion::conEstado(503)},
        {"200 que dice ERROR", RespuestaGuion::ok("ERROR: Device not verified")},
        {"respuesta cortada", RespuestaGuion::cortada()},
    };
    // Deleting one employee sends that employee's pending clockings and no others, three lines
    // with code 30. Deleting everybody sends the five of both.
    const struct {
        QByteArray comando;
        QString palabra;
        QStringList enviadas;  // the codes of the attendance lines sent first
    } comandos[] = {
        {"DATA_PC DEL_USER PIN=30", "DATA", {"30", "30", "30"}},
        {"CLEAR DATA_PC", "CLEAR DATA_PC", {"30", "30", "30", "31", "31"}},
    };
    // Two commands under three refusals use ids 800 to 805. The successful ones at the end take
    // 810 and 811, so they are not mistaken for repeats.
    int id = 800;
    for (const auto& r : rechazos) {
        for (const auto& c : comandos) {
            SCOPED_TRACE(std::string(r.caso) + ": " + c.comando.toStdString());
            entorno.servidor.responder("POST", "/iclock/cdata", r.registros);
            const QByteArray numero = QByteArray::number(id++);
            ::testing::internal::CaptureStderr();
            const QStringList cuerpos = ejecutar("C:" + numero + ":" + c.comando + "\n");
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(cuerpos, QStringList{"ID=" + numero + "&Return=-3&CMD=" + c.palabra});
            QStringList enviadas = lineasAntesDeLaRespuesta();
            // Sorted because what matters is which clockings were sent, not the order in which
            // those of the two employees are mixed.
            enviadas.sort();
            EXPECT_EQ(enviadas, c.enviadas) << "the pending clockings were not sent first";
            // One snapshot serves all six attempts: after each refusal the clockings are still
            // there and still pending, ready to be sent again by the next.
            EXPECT_EQ(foto(), antes);
        }
    }

    // Once the server takes them, each deletion goes through after sending them.
    entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
    EXPECT_EQ(ejecutar("C:810:DATA_PC DEL_USER PIN=30\n"), QStringList{"ID=810&Return=0&CMD=DATA"});
    EXPECT_EQ(lineasAntesDeLaRespuesta(), (QStringList{"30", "30", "30"}));
    // Ana is gone with her finger and her four clockings. Luis keeps his two and they are still
    // pending, because her deletion did not send them.
    EXPECT_EQ(foto(), (QStringList{"31: 1 huellas, 2 registros, 2 pendientes", "sesión 1"}));
    EXPECT_EQ(ejecutar("C:811:CLEAR DATA_PC\n"), QStringList{"ID=811&Return=0&CMD=CLEAR DATA_PC"});
    // Luis's clockings go out now, just before the command that deletes him. Ana's do not go
    // again, since they were accepted and deleted with her.
    EXPECT_EQ(lineasAntesDeLaRespuesta(), (QStringList{"31", "31"}));
    EXPECT_EQ(foto(), QStringList{"sesión 0"});
    (void)ana;
}
