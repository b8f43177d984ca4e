// Session state. Runs in America/Santiago and in UTC (see tests/CMakeLists.txt).
#include "util/VariablesSesion.h"

#include "InstalacionTemporal.h"
#include "util/UtilCalendar.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

// A fresh instance with the initial values; the program itself only uses getInstance().
class SesionPrueba : public VariablesSesion {
  public:
    // Gives each test a session of its own, so settings from one test cannot leak into another as
    // they would through the shared instance.
    SesionPrueba() = default;
};

// The time is read in the zone of the running process, so the same inputs and expected values hold
// in both zones in which the tests run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Compares clocks by their local wall time with milliseconds. An absent clock becomes a text of
// its own, so a failed check prints it instead of dereferencing nothing.
std::string texto(const std::optional<QDateTime>& f) {
    return f ? f->toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz").toStdString() : std::string("<ausente>");
}

std::shared_ptr<HuellaDigital> huella(int64_t id) {
    auto h = std::make_shared<HuellaDigital>();
    h->setIdHuellaDigital(id);
    return h;
}

}  // namespace

TEST(VariablesSesion, ValoresIniciales) {
    SesionPrueba s;
    // The stamps start as a present 0, not as absent; the clocks below start absent.
    EXPECT_EQ(s.getStamp(), std::optional<int64_t>(0));
    EXPECT_EQ(s.getOpStamp(), std::optional<int64_t>(0));
    EXPECT_EQ(s.getDelay(), 60);
    EXPECT_EQ(s.getTimeZoneMinute(), -240);
    EXPECT_FALSE(s.getFechaHoraReloj());
    EXPECT_FALSE(s.getFechaHoraServidor());
    EXPECT_FALSE(s.isConectado());
    EXPECT_EQ(s.getTipoRegistroDefault(), 0);
    EXPECT_FALSE(s.isFsIniciado());
    // The list is optional and starts present but empty, so both states are checked.
    ASSERT_TRUE(s.getHuellasListBD());
    EXPECT_TRUE(s.getHuellasListBD()->isEmpty());
    EXPECT_TRUE(s.getHuellasMapBD().isEmpty());
    EXPECT_TRUE(s.isSensorConectado());
    EXPECT_TRUE(s.isUsaMayus());
    EXPECT_TRUE(s.isSinConexion());
    EXPECT_FALSE(s.isOffline());
    EXPECT_EQ(s.getUltimaActividad(), std::optional<int64_t>(0));
    EXPECT_FALSE(s.isSyncronizando());
    EXPECT_EQ(s.getVersion(), QStringLiteral("2.0.0.8"));
}

TEST(VariablesSesion, UnaSolaInstanciaAunqueLaPidanVariosHilos) {
    constexpr int kHilos = 8;
    // Releases the 8 threads only when all have arrived, so that their calls for the instance
    // coincide as far as possible.
    std::latch salida(kHilos);
    std::vector<const VariablesSesion*> vistas(kHilos, nullptr);
    std::vector<std::thread> hilos;
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&, i] {
            salida.arrive_and_wait();
            // Each thread writes only its own slot, which needs no lock.
            vistas[static_cast<size_t>(i)] = &VariablesSesion::getInstance();
        });
    }
    for (auto& h : hilos) h.join();
    // A set keeps one copy of equal addresses, so size 1 means that all threads saw the same
    // object.
    EXPECT_EQ(std::set<const VariablesSesion*>(vistas.begin(), vistas.end()).size(), 1u);
    EXPECT_EQ(vistas.front(), &VariablesSesion::getInstance());
    EXPECT_EQ(VariablesSesion::getInstance().getVersion(), QStringLiteral("2.0.0.8"));
}

TEST(VariablesSesion, RelojesDesdeLaHoraDelServidor) {
    // The local clock is the server time plus the zone in minutes, cut to whole seconds. When
    // offline the zone is not added, but the milliseconds still go.
    struct Caso {
        const char* nombre;
        QDateTime servidor;
        int32_t zona;
        bool offline;
        QDateTime reloj;
    };
    // Worked values: 10:00 with -240 minutes gives 06:00, and 10:00:00.400 with 90 gives 11:30:00.
    // 02:00 on 1 January with -240 goes back to 22:00 of the last day of the previous year.
    const Caso casos[] = {
        {"zona por defecto", local(2024, 6, 10, 10), -240, false, local(2024, 6, 10, 6)},
        {"fuera de línea sin desfase y sin ms", local(2024, 6, 10, 23, 59, 59, 999), -240, true,
         local(2024, 6, 10, 23, 59, 59)},
        {"zona 0 solo quita los ms", local(2024, 6, 10, 10, 0, 0, 400), 0, false, local(2024, 6, 10, 10)},
        {"zona positiva", local(2024, 6, 10, 10, 0, 0, 400), 90, false, local(2024, 6, 10, 11, 30)},
        {"el desfase cambia de día", local(2024, 1, 1, 2), -240, false, local(2023, 12, 31, 22)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        SesionPrueba s;
        // Zone and mode are set before the clocks, because the local clock depends on both.
        s.setTimeZoneMinute(c.zona);
        s.setOffline(c.offline);
        s.setFechaHoraServidor(c.servidor);
        s.setFechaHoraReloj(c.servidor);
        // The server clock keeps exactly what was set, milliseconds included; only the local clock
        // is shifted and cut.
        EXPECT_EQ(texto(s.getFechaHoraServidor()), texto(c.servidor));
        EXPECT_EQ(texto(s.getFechaHoraReloj()), texto(c.reloj));
        // The text alone can be ambiguous, as a wall time occurs twice when clocks are set back;
        // the milliseconds since the epoch are not.
        EXPECT_EQ(s.getFechaHoraReloj()->toMSecsSinceEpoch(), c.reloj.toMSecsSinceEpoch());
        EXPECT_EQ(s.getFechaHoraReloj()->timeSpec(), Qt::LocalTime);
    }
}

TEST(VariablesSesion, RelojDesdeUnaHoraEnUtcQuedaEnHoraLocal) {
    SesionPrueba s;
    const QDateTime servidorLocal = local(2024, 6, 10, 10, 0, 0, 250);
    // The same instant expressed in UTC must lead to the same local clock: 10:00:00.250 local,
    // minus 240 minutes and the milliseconds, is 06:00:00.
    s.setFechaHoraReloj(servidorLocal.toUTC());
    ASSERT_TRUE(s.getFechaHoraReloj());
    EXPECT_EQ(s.getFechaHoraReloj()->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(texto(s.getFechaHoraReloj()), texto(local(2024, 6, 10, 6)));
}

TEST(VariablesSesion, UnaHoraInvalidaDejaElRelojAusente) {
    SesionPrueba s;
    // Both clocks hold a valid time first, so the test shows that an invalid one clears them and
    // does not simply leave the old value.
    s.setFechaHoraServidor(local(2024, 6, 10, 10));
    s.setFechaHoraReloj(local(2024, 6, 10, 10));
    s.setFechaHoraServidor(QDateTime());
    s.setFechaHoraReloj(QDateTime());
    EXPECT_FALSE(s.getFechaHoraServidor());
    EXPECT_FALSE(s.getFechaHoraReloj());
    // A tick on absent clocks must neither fail nor bring them into being.
    s.sumarSegFechaHora();
    EXPECT_FALSE(s.getFechaHoraServidor());
    EXPECT_FALSE(s.getFechaHoraReloj());
}

// The header clock's step writes both clocks, not as a set; a set that came after the one the
// step read wins over the step.
TEST(VariablesSesion, ElPasoDelRelojNoPisaUnaFijacionPosterior) {
    SesionPrueba s;
    s.setTimeZoneMinute(-240);
    // Taken on the same steady clock as the recorded moment, so the two bounds below enclose the
    // time of the set whatever happens to the system clock.
    const auto antes = std::chrono::steady_clock::now();
    s.setFechaHoraServidor(local(2024, 6, 10, 10, 0, 0));
    // A snapshot of the last set: its time, the moment it was made and its number. The number is
    // what a later step presents to prove that it is based on the latest set.
    const VariablesSesion::FijacionReloj f = s.getFijacionReloj();
    EXPECT_EQ(texto(f.fecha), texto(local(2024, 6, 10, 10)));
    EXPECT_GE(f.momento, antes);
    EXPECT_LE(f.momento, std::chrono::steady_clock::now());

    // The number is still current, so the step is accepted. It drops the 400 milliseconds and
    // moves the local clock too, from 06:00:00 to 06:00:01.
    EXPECT_TRUE(s.avanzarRelojes(local(2024, 6, 10, 10, 0, 1, 400), f.numero));
    EXPECT_EQ(texto(s.getFechaHoraServidor()), texto(local(2024, 6, 10, 10, 0, 1)));
    EXPECT_EQ(texto(s.getFechaHoraReloj()), texto(local(2024, 6, 10, 6, 0, 1)));
    EXPECT_EQ(s.getFijacionReloj().numero, f.numero) << "a step is no set";

    // A new set raises the number, which makes every step calculated from the earlier snapshot
    // outdated.
    s.setFechaHoraServidor(local(2024, 6, 10, 10, 0, 30));
    EXPECT_GT(s.getFijacionReloj().numero, f.numero);
    // The step arrives with the old number and is refused: false is returned and the clock stays
    // at second 30 instead of falling back to second 2.
    EXPECT_FALSE(s.avanzarRelojes(local(2024, 6, 10, 10, 0, 2), f.numero));
    EXPECT_EQ(texto(s.getFechaHoraServidor()), texto(local(2024, 6, 10, 10, 0, 30)));
}

TEST(VariablesSesion, SumarUnSegundo) {
    struct Caso {
        const char* nombre;
        QDateTime inicio;
        QDateTime esperada;
    };
    // The second case starts at 23:59:59.500 on 28 February of a leap year: one second is added
    // and the half second dropped, which gives midnight on the 29th.
    const Caso casos[] = {
        {"medianoche cambia de día y de año", local(2024, 12, 31, 23, 59, 59), local(2025, 1, 1)},
        {"los ms se pierden", local(2024, 2, 28, 23, 59, 59, 500), local(2024, 2, 29)},
        {"un segundo cualquiera", local(2024, 6, 10, 8, 15, 30), local(2024, 6, 10, 8, 15, 31)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        SesionPrueba s;
        // Offline mode adds no zone, so one expected time serves both clocks.
        s.setOffline(true);
        s.setFechaHoraServidor(c.inicio);
        s.setFechaHoraReloj(c.inicio);
        s.sumarSegFechaHora();
        EXPECT_EQ(texto(s.getFechaHoraServidor()), texto(c.esperada));
        EXPECT_EQ(texto(s.getFechaHoraReloj()), texto(c.esperada));
    }

    // Across a change of zone offset each tick is still one elapsed second.
    SesionPrueba s;
    // In America/Santiago midnight after this second is skipped and the wall clock goes on at
    // 01:00, so the difference is taken in milliseconds since the epoch. In UTC there is no jump
    // and the result is the same 1000.
    s.setFechaHoraServidor(local(2024, 9, 7, 23, 59, 59));
    s.sumarSegFechaHora();
    EXPECT_EQ(
        s.getFechaHoraServidor()->toMSecsSinceEpoch() - local(2024, 9, 7, 23, 59, 59).toMSecsSinceEpoch(),
        1000);
    // The local clock was never set: it stays absent while the other one runs.
    EXPECT_FALSE(s.getFechaHoraReloj());
}

TEST(VariablesSesion, LosRelojesNoSeComparten) {
    SesionPrueba s;
    const QDateTime base = local(2024, 6, 10, 10);
    s.setFechaHoraServidor(base);
    s.setFechaHoraReloj(base);
    QDateTime copia = *s.getFechaHoraReloj();
    // Moves only the copy by three days; the session's clock must still read 06:00 of the original
    // day.
    copia = copia.addDays(3);
    EXPECT_EQ(texto(s.getFechaHoraReloj()), texto(local(2024, 6, 10, 6)));
}

TEST(VariablesSesion, ActualizarHuellasNoPierdeCambiosConcurrentes) {
    SesionPrueba s;
    // Taken before the threads start, to check at the end that a list once handed out does not
    // change.
    const auto vistaAntes = s.getHuellasListBD();
    constexpr int kHilos = 4;
    constexpr int kPorHilo = 200;
    std::vector<std::thread> hilos;
    for (int t = 0; t < kHilos; ++t) {
        hilos.emplace_back([&s, t] {
            for (int i = 0; i < kPorHilo; ++i) {
                // Thread t uses the ids from t * 200 + 1 to t * 200 + 200, so no two threads share
                // one and the map ends up with as many entries as the list.
                const auto h = huella(int64_t{t} * kPorHilo + i + 1);
                // The function changes list and map in one update. Reading a collection, changing
                // the copy and setting it again from outside could lose what another thread added
                // in between.
                s.actualizarHuellasBD([&h](std::optional<VariablesSesion::ListaHuellas>& lista,
                                           VariablesSesion::MapaHuellas& mapa) {
                    // The list may be absent and has to be created before anything is appended.
                    if (!lista) lista.emplace();
                    lista->append(h);
                    mapa.insert(*h->getIdHuellaDigital(), h);
                });
                // Readers meanwhile always see whole collections.
                const auto lista = s.getHuellasListBD();
                ASSERT_TRUE(lista);
                for (const auto& x : *lista) ASSERT_TRUE(x);
            }
        });
    }
    for (auto& h : hilos) h.join();
    // 4 threads with 200 additions each: 800 entries, fewer if an update had been overwritten.
    EXPECT_EQ(s.getHuellasListBD()->size(), kHilos * kPorHilo);
    EXPECT_EQ(s.getHuellasMapBD().size(), kHilos * kPorHilo);
    // A copy taken before is not touched by the replacements.
    EXPECT_TRUE(vistaAntes->isEmpty());
}

TEST(VariablesSesion, LecturasMientrasOtroHiloReemplaza) {
    SesionPrueba s;
    s.setFechaHoraServidor(local(2024, 6, 10, 10));
    s.setFechaHoraReloj(local(2024, 6, 10, 10));
    std::atomic<bool> fin{false};
    std::thread escritor([&] {
        for (int i = 0; i < 2000; ++i) {
            s.sumarSegFechaHora();
            // Each round replaces the map and the list by new ones with a single entry. A reader
            // can therefore see 0 entries at the start or 1 later, but not more.
            VariablesSesion::MapaHuellas mapa;
            mapa.insert(i, huella(i));
            s.setHuellasMapBD(mapa);
            s.setHuellasListBD(VariablesSesion::ListaHuellas{huella(i)});
            s.setStamp(i);
            s.setVersion(QString::number(i));
        }
        // Set last, so the reader keeps going until the writer has finished its rounds.
        fin = true;
    });
    int64_t ultimo = 0;
    while (!fin) {
        const auto reloj = s.getFechaHoraServidor();
        ASSERT_TRUE(reloj && reloj->isValid());
        // The writer only adds seconds, so a time earlier than the previous one would mean that a
        // reader got an old or half-written value.
        ASSERT_GE(reloj->toMSecsSinceEpoch(), ultimo);
        ultimo = reloj->toMSecsSinceEpoch();
        const auto mapa = s.getHuellasMapBD();
        ASSERT_LE(mapa.size(), 1);
        const auto lista = s.getHuellasListBD();
        ASSERT_TRUE(lista && lista->size() <= 1);
        (void)s.getVersion().size();
    }
    escritor.join();
    // 2000 ticks are 33 minutes and 20 seconds, so none was lost while the other thread was
    // reading.
    EXPECT_EQ(texto(s.getFechaHoraServidor()), texto(local(2024, 6, 10, 10, 33, 20)));
}

// Used by the tests that load the session from stored fingerprints; the ones above need no
// database.
class VariablesSesionBaseDatos : public ::testing::Test {
  protected:
    InstalacionTemporal inst;
};

TEST_F(VariablesSesionBaseDatos, IniciarSesionConTablaVacia) {
    SesionPrueba s;
    // Fingerprint 99 is in the session but not in the table, so it must vanish: loading replaces
    // the collections instead of adding to them.
    s.setHuellasListBD(VariablesSesion::ListaHuellas{huella(99)});
    s.setHuellasMapBD({{99, huella(99)}});
    s.iniciarSesion();
    ASSERT_TRUE(s.getHuellasListBD());
    EXPECT_TRUE(s.getHuellasListBD()->isEmpty());
    EXPECT_TRUE(s.getHuellasMapBD().isEmpty());
}

TEST_F(VariablesSesionBaseDatos, IniciarSesionCargaListaYMapaNuevos) {
    const auto ana = inst.insertarEmpleado(10, QStringLiteral("Ana"), QStringLiteral("Soto"));
    const auto luis = inst.insertarEmpleado(20, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    const auto h1 = inst.insertarHuella(ana, 0, QByteArray("uno"));
    const auto h2 = inst.insertarHuella(ana, 1, QByteArray("dos"));
    const auto h3 = inst.insertarHuella(luis, 3, QByteArray("tres"));

    SesionPrueba s;
    // Copies from before the load, checked at the end to show that loading does not alter
    // collections already handed out.
    const auto listaAntes = s.getHuellasListBD();
    const auto mapaAntes = s.getHuellasMapBD();
    s.iniciarSesion();

    const auto lista = s.getHuellasListBD();
    const auto mapa = s.getHuellasMapBD();
    ASSERT_TRUE(lista);
    ASSERT_EQ(lista->size(), 3);
    ASSERT_EQ(mapa.size(), 3);
    // List and map must share their objects, so that a change made through one is seen through the
    // other.
    for (const auto& h : *lista) {
        ASSERT_TRUE(h && h->getIdHuellaDigital());
        EXPECT_EQ(mapa.value(*h->getIdHuellaDigital()), h);  // the same objects
        ASSERT_TRUE(h->getEmpleado());
    }
    ASSERT_TRUE(mapa.contains(*h3->getIdHuellaDigital()));
    EXPECT_EQ(mapa.value(*h3->getIdHuellaDigital())->getEmpleado()->getCodigo(), 20);
    EXPECT_EQ(mapa.value(*h2->getIdHuellaDigital())->getNumero(), 1);
    EXPECT_EQ(mapa.value(*h1->getIdHuellaDigital())->getEmpleado()->getCodigo(), 10);

    // Reloading builds new collections; copies held elsewhere keep what they had.
    inst.insertarHuella(luis, 4, QByteArray("cuatro"));
    // Only the session gets the fourth fingerprint; the copies taken after the first load remain
    // at three.
    s.iniciarSesion();
    EXPECT_EQ(s.getHuellasListBD()->size(), 4);
    EXPECT_EQ(lista->size(), 3);
    EXPECT_EQ(mapa.size(), 3);
    EXPECT_TRUE(listaAntes->isEmpty());
    EXPECT_TRUE(mapaAntes.isEmpty());
}

TEST_F(VariablesSesionBaseDatos, CambiosDuranteLaRecargaNoSePierden) {
    const auto ana = inst.insertarEmpleado(10, QStringLiteral("Ana"), QStringLiteral("Soto"));
    const auto quedaUna = inst.insertarHuella(ana, 0, QByteArray("uno"));
    const auto seBorra = inst.insertarHuella(ana, 1, QByteArray("dos"));
    SesionPrueba s;
    s.iniciarSesion();

    // While the next reload reads the table, a finger is stored and added, and another one is
    // taken out, as the server's commands do.
    std::shared_ptr<HuellaDigital> nueva;
    // The function runs in the middle of the next reload, which makes the overlap of a reload and
    // a command happen on each run without threads. It changes the table first and then the
    // collections.
    s.setAlRecargarHuellas([&] {
        nueva = inst.insertarHuella(ana, 2, QByteArray("tres"));
        inst.ejecutarSql("DELETE FROM huella_digital WHERE numero = 1");
        s.actualizarHuellasBD(
            [&](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
                // The list can be used without a check because the first load has filled it.
                // Elements are matched by id, since the loaded objects are not the ones the test
                // inserted.
                lista->removeIf(
                    [&](const auto& h) { return h->getIdHuellaDigital() == seBorra->getIdHuellaDigital(); });
                mapa.remove(*seBorra->getIdHuellaDigital());
                lista->append(nueva);
                mapa.insert(*nueva->getIdHuellaDigital(), nueva);
            });
    });
    s.iniciarSesion();

    std::set<int64_t> enLista;
    const auto lista = s.getHuellasListBD();
    ASSERT_TRUE(lista);
    for (const auto& h : *lista) enLista.insert(*h->getIdHuellaDigital());
    // The finger left alone and the new one. A reload that simply installed what it had read could
    // bring back the deleted finger or drop the new one.
    const std::set<int64_t> esperadas{*quedaUna->getIdHuellaDigital(), *nueva->getIdHuellaDigital()};
    EXPECT_EQ(enLista, esperadas);
    // The map is checked as well, because the two collections would disagree if the changes were
    // kept in only one of them.
    const auto claves = s.getHuellasMapBD().keys();
    EXPECT_EQ(std::set<int64_t>(claves.begin(), claves.end()), esperadas);

    // Without changes meanwhile, a reload is what the table holds.
    s.setAlRecargarHuellas({});
    s.iniciarSesion();
    EXPECT_EQ(s.getHuellasListBD()->size(), 2);
    EXPECT_EQ(s.getHuellasMapBD().size(), 2);
}
