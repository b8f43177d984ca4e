// The periodic synchronisation with many rows the server never takes among thousands: a round
// spends a bounded share on them, after its records and its poll, and the other rows arrive.

#include "SincronizacionPrueba.h"

#include <mutex>

namespace {

// The loop's link, noting where in the server's traffic (`recibidas` requests so far) each
// round's uploads begin.
class EnlaceConRondas : public EnlaceClienteConexion {
public:
    // Its client pauses 1 ms between bodies: the rounds send thousands of small ones.
    explicit EnlaceConRondas(const std::atomic<size_t>& recibidas)
        : EnlaceClienteConexion(conPausaCorta()), recibidas_(recibidas) {}
    bool ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inicios_.push_back(recibidas_.load());
        }
        return EnlaceClienteConexion::ejecutarEnviosPorStamp(stamp, opStamp);
    }
    std::vector<size_t> inicios() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return inicios_;
    }

private:
    static std::shared_ptr<ClienteConexion> conPausaCorta() {
        auto cliente = std::make_shared<ClienteConexion>();
        cliente->setPausaEntreCuerpos(std::chrono::milliseconds(1));
        return cliente;
    }
    const std::atomic<size_t>& recibidas_;
    mutable std::mutex mutex_;
    std::vector<size_t> inicios_;
};

}  // namespace

// 2,500 pending employees, and the server closes the connection on every body that holds one of
// the poisoned ones. From the third round on, each round's record section and poll come before
// any of those rows; a record written meanwhile reaches the server in the first round that
// starts after it, before the poisoned rows of that round; each round tries them within its
// share; every other employee arrives, and the poisoned ones too once the server takes them.
TEST_F(Sincronizacion, MuchasFilasQueElServidorNoTomaNoRetienenLosRegistrosNiLaConsulta) {
    using MilesDeFilas::Seccion;
    constexpr int kFilas = 2500;
    for (const int envenenadas : {100, 10}) {
        SCOPED_TRACE(std::to_string(envenenadas) + " envenenadas");
        instalacion->ejecutarSql("DELETE FROM registro_asistencia_local");
        instalacion->ejecutarSql("DELETE FROM empleado");
        MilesDeFilas::insertar(*instalacion, Seccion::Empleados, kFilas);
        const QStringList todas = MilesDeFilas::lineasPendientes(Seccion::Empleados);
        ASSERT_EQ(todas.size(), kFilas);
        QStringList venenos;
        for (int i = 0; i < envenenadas; ++i) venenos.append(todas.at(i * kFilas / envenenadas + 7));
        venenos.sort();
        const auto envenenada = [venenos](const PeticionRecibida& p) {
            if (!TraficoPrueba::esSubida(p)) return false;
            for (const QString& v : venenos)
                if (MilesDeFilas::llevaLinea(p.texto(), v)) return true;
            return false;
        };
        // A record for an employee the server takes, outside every stamp range.
        const auto duena = EmpleadoDAO().obtenerEmpleadoPorCodigo(3001 + kFilas / 2 + 3);
        ASSERT_TRUE(duena && duena->getIdEmpleado());
        const QString lineaRegistro = QStringLiteral("%1\t2024-03-05 09:30:00\t0\t1").arg(duena->getCodigo());
        const auto llegoRegistro = [lineaRegistro](const PeticionRecibida& p) {
            return p.parametro(QStringLiteral("table")) == QLatin1String("ATTLOG") &&
                   MilesDeFilas::llevaLinea(p.texto(), lineaRegistro);
        };
        // Counted as they come, so that waiting never copies the traffic.
        std::atomic<size_t> recibidas{0};
        std::atomic<bool> registroRecibido{false};
        std::atomic<bool> tomarTodo{false};
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        servidor.responderCon([&, envenenada, llegoRegistro](const PeticionRecibida& p) {
            ++recibidas;
            if (llegoRegistro(p)) registroRecibido = true;
            return !tomarTodo && envenenada(p) ? std::optional<RespuestaGuion>(RespuestaGuion::cortada())
                                               : std::nullopt;
        });

        EnlaceConRondas propio(recibidas);
        sincronizacion = std::make_unique<SincronizacionPeriodica>(propio, dao, [this] { ++alertas; });
        // What is pending is read again once a new round has begun.
        size_t leidas = 0;
        QStringList pendientes = todas;
        // Once the record is written: the first round that starts after it.
        std::optional<size_t> primeraTras;
        const auto hecho = [&] {
            const size_t rondas = propio.inicios().size();
            if (rondas != leidas) {
                leidas = rondas;
                pendientes = MilesDeFilas::lineasPendientes(Seccion::Empleados);
                pendientes.sort();
            }
            if (!primeraTras && rondas >= 3) {
                instalacion->insertarRegistro(duena, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
                primeraTras = propio.inicios().size();
            }
            if (!sincronizacion->enCurso()) return true;
            return primeraTras && pendientes == venenos && registroRecibido;
        };
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        sincronizacion->iniciar();
        const bool terminado = esperar(hecho, 240000);
        const bool siguio = sincronizacion->enCurso();
        // The server takes those rows again.
        tomarTodo = true;
        const size_t antesDeTomar = recibidas.load();
        const bool enviadas =
            siguio &&
            esperar([&] { return MilesDeFilas::lineasPendientes(Seccion::Empleados).isEmpty(); }, 60000);
        sincronizacion.reset();
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(terminado) << pendientes.size() << " rows pending after " << leidas << " rounds";
        EXPECT_TRUE(siguio) << "the loop ended";
        EXPECT_EQ(pendientes, venenos) << "every employee but the poisoned ones arrives";
        EXPECT_TRUE(enviadas) << "the poisoned rows were not sent once the server took them";
        EXPECT_EQ(alertas, 0);

        // The rounds as the server saw them while it closed on those rows, from the third on:
        // [inicio, next inicio).
        const auto p = servidor.peticiones();
        std::vector<size_t> inicios;
        for (const size_t i : propio.inicios())
            if (i < antesDeTomar) inicios.push_back(i);
        inicios.push_back(antesDeTomar);
        std::optional<size_t> rondaDelRegistro;
        for (size_t r = 2; r + 1 < inicios.size(); ++r) {
            SCOPED_TRACE("ronda " + std::to_string(r + 1));
            QString letras;
            int consultas = 0;
            int fallidas = 0;
            std::optional<size_t> primeraEnvenenada;
            std::optional<size_t> consulta;
            std::optional<size_t> registro;
            for (size_t i = inicios[r]; i < inicios[r + 1]; ++i) {
                letras += TraficoPrueba::letra(p[i]);
                if (p[i].ruta == QLatin1String("/iclock/getrequest")) {
                    ++consultas;
                    consulta = consulta.value_or(i);
                }
                if (envenenada(p[i])) {
                    ++fallidas;
                    primeraEnvenenada = primeraEnvenenada.value_or(i);
                }
                if (llegoRegistro(p[i])) registro = registro.value_or(i);
            }
            if (r + 2 < inicios.size()) {
                EXPECT_EQ(consultas, 1) << letras.toStdString();
            }
            if (primeraEnvenenada) {
                EXPECT_TRUE(consulta && *consulta < *primeraEnvenenada)
                    << "a poisoned row before the poll: " << letras.toStdString();
            }
            // Each body the share allows is closed, sent again at once and closed again.
            EXPECT_LE(fallidas, 2 * ClienteConexion::kCuerposSinRespuestaApartados) << letras.toStdString();
            if (registro) {
                rondaDelRegistro = r;
                if (primeraEnvenenada) {
                    EXPECT_LT(*registro, *primeraEnvenenada) << letras.toStdString();
                }
            }
        }
        ASSERT_TRUE(rondaDelRegistro) << "the record never came";
        EXPECT_LE(*rondaDelRegistro, *primeraTras)
            << "the record came in round " << *rondaDelRegistro + 1 << ", not by the first round after it";
    }
}
