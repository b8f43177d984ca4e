// The command poll, the execution of the server's commands and their replies.

#include "ClienteConexion.h"

#include "FS.h"
#include "LineasProtocolo.h"
#include "ReaderResponseCodes.h"
#include "StatusReturnCodes.h"
#include "http/HttpCliente.h"
#include "persistence/PersistenceExecutor.h"
#include "util/Consola.h"
#include "util/DatabaseError.h"
#include "util/DatosRedUtil.h"
#include "util/FormulariosUtil.h"
#include "util/SystemUtils.h"
#include "util/VariablesSesion.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

class FallaComando : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

VariablesSesion& sesion() { return VariablesSesion::getInstance(); }

std::optional<int32_t> entero32(const QString& texto) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(texto).hasMatch()) return std::nullopt;
    bool ok = false;
    const int v = texto.toInt(&ok);
    return ok ? std::optional<int32_t>(v) : std::nullopt;
}

bool ejecutar(const char* palabra, const std::shared_ptr<Entidad>& entidad) {
    return PersistenceExecutor::ejecutar(QString::fromLatin1(palabra), entidad).ok();
}

// One transaction for all the rows: either every one is deleted or none is.
bool borrarTodos(const QList<std::shared_ptr<Entidad>>& filas) {
    return PersistenceExecutor::ejecutar(QStringLiteral("delete list"), nullptr, filas).ok();
}

template <class T>
void agregarA(QList<std::shared_ptr<Entidad>>& filas, const QList<std::shared_ptr<T>>& de) {
    for (const auto& f : de) filas.append(f);
}

QList<std::shared_ptr<HuellaDigital>> exigirHuellas(std::optional<QList<std::shared_ptr<HuellaDigital>>> huellas) {
    if (!huellas) throw DatabaseError(QStringLiteral("no se pudieron leer las huellas del empleado"));
    return *huellas;
}

// The reply word of each command case, in the order the cases are tested.
struct Caso {
    const char* palabraClave;
    const char* palabraRespuesta;
};
constexpr Caso kCasos[] = {
    {"INFO_PC", "INFO_PC"},           {"CHECK_PC", "CHECK_PC"},        {"DATA_PC USER", "DATA"},
    {"DATA_PC FP", "DATA"},           {"DATA_PC DEL_USER", "DATA"},    {"DATA_PC DEL_FP", "DATA"},
    {"CLEAR LOG_PC", "CLEAR LOG_PC"}, {"CLEAR DATA_PC", "CLEAR DATA_PC"},
};

// The command word begins the text; the same words inside the command's data (a name, a
// template) mean nothing. The word ends where the text ends or its data begins: "CLEAR DATA_PCX"
// is no "CLEAR DATA_PC".
bool esComando(const QString& texto, const char* palabra) {
    const QLatin1String p(palabra);
    if (!texto.startsWith(p)) return false;
    return texto.size() == p.size() || texto.at(p.size()) == u' ' || texto.at(p.size()) == u'\t';
}

// The stored fingerprint a received template is: the matched id (above 0, with the row in
// `guardada`) or the library's negative result. It is judged in the commands' own cache, which
// the reader's closing and opening never empty (the reader's cache may be a new, empty one
// that the clocking screen fills only later). No cache (its fill could not read the table) is
// filled again; a match the database no longer holds (a screen deleted that finger meanwhile,
// without a word to any cache) sends the cache back to the table once.
int32_t identificar(FS& fs, HuellaDigitalDAO& dao, const QByteArray& plantilla,
                    std::shared_ptr<HuellaDigital>& guardada) {
    constexpr int kLlenados = 3;
    bool releida = false;
    for (int llenados = 0;;) {
        const int32_t r = fs.buscarHuellaComandos(plantilla);
        if (r == ReaderResponseCodes::ERROR_CACHE) {
            if (llenados++ == kLlenados) throw FallaComando("no hay caché de huellas para los comandos");
            fs.llenarCacheComandos(dao);
            continue;
        }
        if (r <= 0) return r;
        guardada = dao.obtenerHuellaDigital(r);
        if (guardada) return r;
        if (releida) throw DatabaseError(QStringLiteral("la huella %1 ya no está guardada").arg(r));
        releida = true;
        fs.llenarCacheComandos(dao);
    }
}

// The data of a DATA_PC command, read where its own text begins, right after "DATA_PC ": a
// malformed field of its own never lets a complete pattern inside one of its values (another
// employee's command, say) stand in for it.
QRegularExpressionMatch datosDe(const QString& texto, const QRegularExpression& patron) {
    constexpr qsizetype kTrasDataPc = 8;
    return patron.match(texto, kTrasDataPc, QRegularExpression::NormalMatch,
                        QRegularExpression::AnchorAtOffsetMatchOption);
}

std::shared_ptr<HuellaDigital> conNumero(const QList<std::shared_ptr<HuellaDigital>>& huellas,
                                         int32_t numero) {
    for (const auto& h : huellas) {
        if (h && h->getNumero() == numero) return h;
    }
    return nullptr;
}

// A command as the server's list writes it, "C:<id>:<text>": the text is everything after the
// id, colons included, since a colon inside a name or a value is no end of the command. A line
// without a text is no command; one whose id is no number is skipped on its own, so the
// commands after it still run.
std::optional<ClienteConexion::Comando> comandoDeLinea(const QString& linea) {
    const qsizetype antesId = linea.indexOf(u':');
    const qsizetype trasId = antesId < 0 ? -1 : linea.indexOf(u':', antesId + 1);
    if (trasId < 0 || trasId + 1 >= linea.size()) return std::nullopt;
    const auto id = entero32(linea.mid(antesId + 1, trasId - antesId - 1));
    if (!id) {
        Consola::error(QStringLiteral("Línea de comando con identificador no válido, se omite: %1")
                           .arg(ClienteConexion::Comando{0, linea}.resumen()));
        return std::nullopt;
    }
    return ClienteConexion::Comando{*id, linea.mid(trasId + 1)};
}

// Once a reply without answer has ended the round the rest are done without waiting out a
// reply each (the server, lacking their replies, sends them again, and is answered then).
bool rondaTerminadaDesde(bool& sinResponder, uint64_t terminadas, uint64_t alEmpezar) {
    if (!sinResponder && terminadas != alEmpezar) {
        sinResponder = true;
        Consola::error(QStringLiteral("Ronda terminada: los comandos restantes se ejecutan sin respuesta"));
    }
    return sinResponder;
}

// "ID=…&Return=…&CMD=…", id and code in decimal.
QString cuerpoRespuesta(int32_t id, const QString& palabra, int32_t codigo) {
    return QStringLiteral("ID=") + QString::number(id) + QStringLiteral("&Return=") +
           QString::number(codigo) + QStringLiteral("&CMD=") + palabra;
}

const Caso* casoDe(const QString& texto) {
    for (const Caso& c : kCasos) {
        if (esComando(texto, c.palabraClave)) return &c;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- poll

int32_t ClienteConexion::consultarComandosAEjecutar() {
    sesion().setSyncronizando(true);
    int32_t resultado = -1;
    try {
        HttpCliente http;
        const auto sn = SystemUtils::obtenerSerie();
        if (!sn) throw FallaComando("no se pudo leer el número de serie");
        const QString base = SystemUtils::obtenerUrlServidor();
        const int32_t empleados = empleadoDAO_.obtenerCantidadEmpleados();
        const int32_t huellas = huellaDigitalDAO_.obtenerCantidadHuellas();
        const int32_t registros = registroAsistenciaLocalDAO_.obtenerCantidadRegistros();
        const auto ip = DatosRedUtil::direccionIpLocal();
        if (!ip) throw FallaComando("no se pudo resolver la dirección del equipo");

        // The list is judged by when it was asked for: what ran before and is not in it, the
        // server is done with.
        const LibroComandos::Consultando enCamino = libro_->antesDeConsultar();
        const HttpRespuesta r =
            exigir(http.get(base + QStringLiteral("iclock/getrequest?SN=") + *sn +
                            QStringLiteral("&INFO=Ver%200.0.1%20Nov%202016,") + QString::number(empleados) +
                            u',' + QString::number(huellas) + u',' + QString::number(registros) + u',' + *ip +
                            QStringLiteral(",10,0,0,1")));
        // An error page is no list of commands.
        if (r.estado != 200) throw FallaComando("estado " + std::to_string(r.estado));
        // "OK" with its line end, or blank lines, is nothing. The cycles go on while commands
        // wait to run: a serving again of one that ran counts for nothing (a server serves an
        // unanswered command again and again), nor does one of a command still waiting.
        QList<Comando> leidos;
        for (const QString& linea : LineasProtocolo::lineasRespuesta(r.cuerpo)) {
            if (const auto leido = comandoDeLinea(linea)) leidos.append(*leido);
        }
        comandos_.append(leidos);
        LibroComandos::Consulta consulta = libro_->alConsultar(enCamino, leidos);
        resultado = consulta.porEjecutar;
        consultas_.append(std::move(consulta));
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Consulta de comandos: %1").arg(QString::fromUtf8(e.what())));
        if (dynamic_cast<const SinRespuesta*>(&e)) rondaSigue();
        resultado = -1;
    }
    sesion().setSyncronizando(false);
    return resultado;
}

// ---------------------------------------------------------------- execution

std::chrono::milliseconds ClienteConexion::tiempoPeticion() {
    return std::chrono::milliseconds(HttpCliente::Opciones::servidor().totalMs);
}

int32_t ClienteConexion::ejecutarComandos(const PlazoComandos& plazo) {
    sesion().setSyncronizando(true);
    const QList<LibroComandos::Consulta> consultas = std::exchange(consultas_, {});
    comandos_.clear();
    try {
        // Every stored fingerprint in the reader's cache, opened when it is not, and in the
        // commands' own cache, where the run judges the templates it receives. Both are kept
        // current by every single change, so a run fills only what they lack.
        if (libro_->hayPorEjecutar()) VariablesSesion::getFS().ponerCachesAlDia(huellaDigitalDAO_);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Preparación del lector: %1").arg(QString::fromUtf8(e.what())));
    }
    // The process's runner works through what waits, one command at a time in the whole
    // terminal, through this client; whatever happens to one command, the next runs.
    terminadasAlEjecutar_ = vecesRondaTerminada();
    plazoEnCurso_ = &plazo;
    libro_->ejecutar(consultas, plazo, *this, ronda_);
    plazoEnCurso_ = nullptr;
    sinResponder_ = false;
    sesion().setSyncronizando(false);
    return 0;
}

LibroComandos::Ejecutante::Respuesta ClienteConexion::correr(const Comando& c,
                                                             LibroComandos::Asiento& asiento) {
    rondaTerminadaDesde(sinResponder_, vecesRondaTerminada(), terminadasAlEjecutar_);
    respuestaEnCurso_.reset();
    asientoEnCurso_ = &asiento;
    try {
        ejecutarComando(c);
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("Comando %1 (%2): %3").arg(c.id).arg(c.comando, QString::fromUtf8(e.what())));
        const Caso* caso = casoDe(c.comando);
        responderError(c.id, QString::fromLatin1(caso ? caso->palabraRespuesta : "UNKNOWN CMD"),
                       StatusReturnCodes::ERROR_DATOS_RESTANTES);
    }
    asientoEnCurso_ = nullptr;
    // A command left without a reply (a text no pattern matches) is known too: served again,
    // it is neither run nor counted.
    Respuesta r;
    if (respuestaEnCurso_) {
        r.cuerpo = respuestaEnCurso_->cuerpo;
        r.tomada = respuestaEnCurso_->acusada;
    }
    respuestaEnCurso_.reset();
    return r;
}

std::optional<bool> ClienteConexion::reenviar(const QString& cuerpo) {
    if (rondaTerminadaDesde(sinResponder_, vecesRondaTerminada(), terminadasAlEjecutar_)) return std::nullopt;
    bool tomada = false;
    responder(cuerpo, &tomada);
    respuestaEnCurso_.reset();
    return tomada;
}

template <class F>
auto ClienteConexion::conAsiento(const Comando& c, const QString& palabra, F&& escritura) {
    if (!asientoEnCurso_) return escritura();
    return asientoEnCurso_->conEscritura(cuerpoRespuesta(c.id, palabra, 0), std::forward<F>(escritura));
}

void ClienteConexion::ejecutarComando(const Comando& c) {
    const QString& t = c.comando;
    if (esComando(t, "INFO_PC")) {
        responderOK(c.id, QStringLiteral("INFO_PC"));
    } else if (esComando(t, "CHECK_PC")) {
        responderOK(c.id, QStringLiteral("CHECK_PC"));
    } else if (esComando(t, "DATA_PC USER")) {
        datosUsuario(c);
    } else if (esComando(t, "DATA_PC FP")) {
        datosHuella(c);
    } else if (esComando(t, "DATA_PC DEL_USER")) {
        eliminarUsuario(c);
    } else if (esComando(t, "DATA_PC DEL_FP")) {
        eliminarHuellasComando(c);
    } else if (esComando(t, "CLEAR LOG_PC")) {
        borrarRegistros(c);
    } else if (esComando(t, "CLEAR DATA_PC")) {
        borrarDatos(c);
    } else {
        responderError(c.id, QStringLiteral("UNKNOWN CMD"), StatusReturnCodes::ERROR_COMANDO_DESCONOCIDO);
    }
}

std::shared_ptr<Empleado> ClienteConexion::buscarEmpleado(const Comando& c, int32_t codigo, bool crear) {
    const auto empleado = empleadoDAO_.obtenerEmpleadoPorCodigo(codigo);
    if (!empleado) {
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_BUSQUEDA_EMPLEADO);
        return nullptr;
    }
    if (!empleado->getIdEmpleado() && !crear) {
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_EMPLEADO_INEXISTENTE);
        return nullptr;
    }
    return empleado;
}

void ClienteConexion::datosUsuario(const Comando& c) {
    // A value ends at its field's tab: one never runs on into the fields after it.
    static const QRegularExpression patron(QStringLiteral(
        "USER PIN=([0-9]{1,9})\\tNombre=([^\\t]{0,40})\\tApellido=([^\\t]{0,40})\\tPri=([0-9]*)"
        "\\tPasswd=([0-9]*)\\tUsePasswd=([0-1]{1})\\tRut=([^\\t]{0,20})\\tIsRut=([0-1]{1})"
        "\\tDesk=([0-1]{1})(?=\\t|$)"));
    const QRegularExpressionMatch m = datosDe(c.comando, patron);
    if (!m.hasMatch()) return;

    const int32_t codigo = m.captured(1).toInt();
    const bool mayus = sesion().isUsaMayus();
    const QString nombres = FormulariosUtil::formateaTexto(m.captured(2), mayus);
    const QString apellidos = FormulariosUtil::formateaTexto(m.captured(3), mayus);
    const bool administrador = m.captured(4) == QLatin1String("14");
    const QString clave = m.captured(5);
    const bool usaClave = m.captured(6) == QLatin1String("1");
    const QString rut = m.captured(7);
    const bool isRut = m.captured(8) == QLatin1String("1");

    const auto llenar = [&](Empleado& e) {
        e.setRut(rut);
        e.setNombres(nombres);
        e.setApellidos(apellidos);
        e.setAdministradorReloj(administrador);
        e.setClaveRegistro(clave);
        e.setOpstamp(1000);
        e.setPendiente(false);
        e.setNuevo(false);
        e.setUsaClave(usaClave);
        e.setIsRut(isRut);
    };
    auto empleado = buscarEmpleado(c, codigo, true);
    if (!empleado) return;
    bool escrito = false;
    if (!empleado->getIdEmpleado()) {
        auto nuevo = std::make_shared<Empleado>();
        nuevo->setCodigo(codigo);
        llenar(*nuevo);
        escrito = conAsiento(c, QStringLiteral("DATA"), [&] { return ejecutar("save", nuevo); });
        // No two employees share a code: one stored meanwhile (by the new-employee wizard)
        // refuses this one, and the command's data go to it.
        if (!escrito) {
            empleado = empleadoDAO_.obtenerEmpleadoPorCodigo(codigo);
            if (!empleado || !empleado->getIdEmpleado()) {
                responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
                return;
            }
        }
    }
    if (!escrito) {
        llenar(*empleado);
        if (!conAsiento(c, QStringLiteral("DATA"), [&] { return ejecutar("update", empleado); })) {
            responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
            return;
        }

        // The session's fingerprints of this employee now point at the updated employee. Other
        // threads read them, so changed fingerprints are copies. Only the employee's own are
        // looked up (all of the session only when the table cannot say which), so the update
        // does not grow with the number of stored fingerprints.
        const auto propias = huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado);
        sesion().actualizarHuellasBD(
            [&](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
                std::vector<std::pair<const HuellaDigital*, std::shared_ptr<HuellaDigital>>> copias;
                const auto alEmpleado = [&](std::shared_ptr<HuellaDigital>& h) {
                    if (!h || !h->getEmpleado() || h->getEmpleado()->getCodigo() != codigo) return;
                    auto copia = std::make_shared<HuellaDigital>(*h);
                    copia->setEmpleado(empleado);
                    copias.emplace_back(h.get(), copia);
                    h = std::move(copia);
                };
                if (propias) {
                    for (const auto& p : *propias) {
                        const auto it =
                            p && p->getIdHuellaDigital() ? mapa.find(*p->getIdHuellaDigital()) : mapa.end();
                        if (it != mapa.end()) alEmpleado(it.value());
                    }
                } else {
                    for (auto it = mapa.begin(); it != mapa.end(); ++it) alEmpleado(it.value());
                }
                // The list holds the map's fingerprints, each once.
                if (!lista) return;
                for (const auto& [anterior, copia] : copias) {
                    const auto h = std::find_if(lista->begin(), lista->end(),
                                                [anterior](const auto& x) { return x.get() == anterior; });
                    if (h != lista->end()) *h = copia;
                }
            });
    }
    responderOK(c.id, QStringLiteral("DATA"));
}

void ClienteConexion::reflejarHuella(int64_t id, const std::shared_ptr<HuellaDigital>& guardada) {
    // What the session and the reader held for this id is outdated, whatever it was: the
    // clocking screen and the administrator check identify through them.
    sesion().actualizarHuellasBD(
        [&](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
            if (!lista) lista = VariablesSesion::ListaHuellas();
            lista->removeIf(
                [id](const std::shared_ptr<HuellaDigital>& h) { return h && h->getIdHuellaDigital() == id; });
            mapa.remove(id);
            if (guardada) {
                lista->append(guardada);
                mapa.insert(id, guardada);
            }
        });
    FS& fs = VariablesSesion::getFS();
    auto anterior = std::make_shared<HuellaDigital>();
    anterior->setIdHuellaDigital(id);
    fs.borrarTemplateMemoria(anterior);
    if (guardada) fs.cargarTemplateEnMemoriaFromDB(guardada);
}

void ClienteConexion::datosHuella(const Comando& c) {
    static const QRegularExpression patron(
        QStringLiteral("FP PIN=([0-9]{1,9})\\tFID=([0-9]{1,2})\\tSize=([0-9]*)\\tValid=([0-1])\\tTMP=(.*)"));
    const QRegularExpressionMatch m = datosDe(c.comando, patron);
    if (!m.hasMatch()) return;
    const int32_t codigo = m.captured(1).toInt();
    // A number: "01" is finger 1.
    const int32_t numero = m.captured(2).toInt();
    const QString textoTemplate = m.captured(5);

    const auto empleado = buscarEmpleado(c, codigo, false);
    if (!empleado) return;
    const auto huellas = exigirHuellas(huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado));
    empleado->setHuellas(huellas);

    FS& fs = VariablesSesion::getFS();
    QByteArray plantilla;
    if (fs.Base64ToBlob(textoTemplate, plantilla) == -5) {
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_TEMPLATE_INVALIDO);
        return;
    }

    // Only a plain "no match" lets the bytes in as a new or changed finger: any other failure
    // of the identification means the reader cannot take them as a template (or cannot check
    // them), and stored they would replace a finger with something that never matches.
    std::shared_ptr<HuellaDigital> almacenada;
    const int32_t encontrada = identificar(fs, huellaDigitalDAO_, plantilla, almacenada);
    if (encontrada < 0 && encontrada != ReaderResponseCodes::SIN_COINCIDENCIA) {
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_TEMPLATE_INVALIDO);
        return;
    }
    const std::shared_ptr<HuellaDigital> mismaHuella = conNumero(huellas, numero);
    if (encontrada > 0) {
        if (!almacenada->getEmpleado() || almacenada->getEmpleado()->getCodigo() != codigo) {
            // The same finger stored for another employee moves to this one under the number
            // the server gives it, with its own size and template; the employee's finger of
            // that number is the one it replaces, so no employee has two fingers with one
            // number. One transaction: a move that fails leaves every finger where it was,
            // never lost nor with both.
            const int64_t id = *almacenada->getIdHuellaDigital();
            almacenada->setEmpleado(empleado);
            almacenada->setNumero(numero);
            QList<PersistenceExecutor::Escritura> escrituras;
            if (mismaHuella) escrituras.append({QStringLiteral("delete"), mismaHuella});
            escrituras.append({QStringLiteral("update"), almacenada});
            if (!conAsiento(c, QStringLiteral("DATA"),
                            [&] { return PersistenceExecutor::ejecutarJuntas(escrituras); })) {
                throw DatabaseError(QStringLiteral("no se pudo mover la huella %1").arg(id));
            }
            if (mismaHuella) reflejarHuella(*mismaHuella->getIdHuellaDigital(), nullptr);
            reflejarHuella(id, huellaDigitalDAO_.obtenerHuellaDigital(id));
        }
    } else {
        const int32_t size = m.captured(3).toInt();
        if (mismaHuella) {
            mismaHuella->setSize(size);
            mismaHuella->setTemplateByte(plantilla);
            mismaHuella->setTemplateStr(textoTemplate);
            mismaHuella->setPendiente(false);
            if (!conAsiento(c, QStringLiteral("DATA"), [&] { return ejecutar("update", mismaHuella); })) {
                responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
                return;
            }
            // The old template must stop matching at once.
            const int64_t id = *mismaHuella->getIdHuellaDigital();
            reflejarHuella(id, huellaDigitalDAO_.obtenerHuellaDigital(id));
        } else {
            auto nueva = std::make_shared<HuellaDigital>();
            nueva->setEmpleado(empleado);
            nueva->setNumero(numero);
            nueva->setSize(size);
            nueva->setTemplateByte(plantilla);
            nueva->setTemplateStr(textoTemplate);
            nueva->setOpstamp(1000);
            nueva->setPendiente(false);
            const int64_t id = conAsiento(c, QStringLiteral("DATA"), [&] {
                return PersistenceExecutor::ejecutar(QStringLiteral("save"), nueva).id();
            });
            if (id == 0) {
                responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
                return;
            }
            if (const auto guardada = huellaDigitalDAO_.obtenerHuellaDigital(id))
                reflejarHuella(id, guardada);
        }
    }
    responderOK(c.id, QStringLiteral("DATA"));
}

void ClienteConexion::limpiarHuella(const std::shared_ptr<HuellaDigital>& huella) {
    const int32_t codigo = huella->getEmpleado() ? huella->getEmpleado()->getCodigo() : 0;
    sesion().actualizarHuellasBD([&](std::optional<VariablesSesion::ListaHuellas>& lista,
                                     VariablesSesion::MapaHuellas& mapa) {
        if (lista) {
            // Also an entry of this id that still names an earlier owner.
            lista->removeIf([&](const std::shared_ptr<HuellaDigital>& h) {
                if (!h) return false;
                if (huella->getIdHuellaDigital() && h->getIdHuellaDigital() == huella->getIdHuellaDigital())
                    return true;
                return h->getEmpleado() && h->getEmpleado()->getCodigo() == codigo &&
                       h->getNumero() == huella->getNumero();
            });
        }
        if (!mapa.isEmpty() && huella->getIdHuellaDigital()) mapa.remove(*huella->getIdHuellaDigital());
    });
    try {
        VariablesSesion::getFS().borrarTemplateMemoria(huella);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Borrado de la huella en el lector: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ClienteConexion::eliminarUsuario(const Comando& c) {
    // A number ends where its field ends: "PIN=42x" names no employee, least of all 42.
    static const QRegularExpression patron(QStringLiteral("DEL_USER PIN=([0-9]{1,9})(?=\\t|$)"));
    const QRegularExpressionMatch m = datosDe(c.comando, patron);
    if (!m.hasMatch()) return;
    try {
        const auto empleado = buscarEmpleado(c, m.captured(1).toInt(), false);
        if (!empleado) return;
        QList<std::shared_ptr<RegistroAsistenciaLocal>> registros;
        const auto leer = [&] {
            return registroAsistenciaLocalDAO_.obtenerListaRegistrosAsistenciaLocalPorEmpleado(empleado);
        };
        if (!registrosEntregados(c, QStringLiteral("DATA"), leer, registros)) return;
        const auto huellas = exigirHuellas(huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado));
        empleado->setHuellas(huellas);
        // Fingerprints, records and the employee in one transaction: a refused row keeps them
        // all, and so does a clocking that arrives meanwhile (it keeps its employee).
        QList<std::shared_ptr<Entidad>> filas;
        agregarA(filas, huellas);
        agregarA(filas, registros);
        filas.append(empleado);
        if (!conAsiento(c, QStringLiteral("DATA"), [&] { return borrarTodos(filas); })) {
            responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
            return;
        }
        for (const auto& h : huellas) limpiarHuella(h);
    } catch (const DatabaseError& e) {
        Consola::error(QStringLiteral("DEL_USER: %1").arg(QString::fromUtf8(e.what())));
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
        return;
    }
    responderOK(c.id, QStringLiteral("DATA"));
}

void ClienteConexion::eliminarHuellasComando(const Comando& c) {
    // Numbers end where their fields end. The form for all of the employee's fingers has
    // nothing after the code: a finger field misspelt or malformed is no command for all of them.
    static const QRegularExpression conDedo(
        QStringLiteral("DEL_FP PIN=([0-9]{1,9})\\tFID=([0-9]{1,2})(?=\\t|$)"));
    static const QRegularExpression sinDedo(QStringLiteral("DEL_FP PIN=([0-9]{1,9})$"));
    QRegularExpressionMatch m = datosDe(c.comando, conDedo);
    const bool hayDedo = m.hasMatch();
    if (!hayDedo) m = datosDe(c.comando, sinDedo);
    if (!m.hasMatch()) return;

    const auto empleado = buscarEmpleado(c, m.captured(1).toInt(), false);
    if (!empleado) return;
    const auto huellas = exigirHuellas(huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado));
    empleado->setHuellas(huellas);

    if (hayDedo) {
        const int32_t numero = m.captured(2).toInt();
        for (const auto& h : huellas) {
            if (h && h->getNumero() == numero) {
                if (conAsiento(c, QStringLiteral("DATA"), [&] { return ejecutar("delete", h); })) {
                    limpiarHuella(h);
                    responderOK(c.id, QStringLiteral("DATA"));
                } else {
                    responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
                }
                return;
            }
        }
        // No fingerprint with that number: there is none, as the server asks. Answered, so
        // that the server does not serve it again for ever; nothing changes.
        responderOK(c.id, QStringLiteral("DATA"));
        return;
    }

    QList<std::shared_ptr<Entidad>> filas;
    agregarA(filas, huellas);
    if (conAsiento(c, QStringLiteral("DATA"), [&] { return borrarTodos(filas); })) {
        for (const auto& h : huellas) limpiarHuella(h);
    }
    // Whether any remain is read again after the deletions.
    const auto restantes = huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado);
    if (restantes && restantes->isEmpty()) {
        responderOK(c.id, QStringLiteral("DATA"));
    } else {
        responderError(c.id, QStringLiteral("DATA"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
    }
}

bool ClienteConexion::registrosEntregados(
    const Comando& c, const QString& palabra,
    const std::function<QList<std::shared_ptr<RegistroAsistenciaLocal>>()>& leer,
    QList<std::shared_ptr<RegistroAsistenciaLocal>>& registros) {
    const auto pendientes = [](const QList<std::shared_ptr<RegistroAsistenciaLocal>>& lista) {
        QList<std::shared_ptr<RegistroAsistenciaLocal>> p;
        for (const auto& r : lista) {
            if (r && r->isPendiente()) p.append(r);
        }
        return p;
    };
    registros = leer();
    const auto porEnviar = pendientes(registros);
    if (porEnviar.isEmpty()) return true;
    // As the pending send sends them, one body's worth at a time while the round's time holds
    // that body and the command's reply after it: this sending is the command's own work. The
    // server's word is read back from the table.
    const QString base = SystemUtils::obtenerUrlServidor();
    QList<std::shared_ptr<RegistroAsistenciaLocal>> cuerpo;
    qsizetype largo = 0;
    const auto enviar = [&] {
        if (cuerpo.isEmpty()) return true;
        if (plazoEnCurso_ && !plazoEnCurso_->alcanzaPara(2)) return false;
        const Seccion s = enviarSeccionRegistros(base, std::exchange(cuerpo, {}), std::nullopt);
        largo = 0;
        return s != Seccion::RondaTerminada;
    };
    bool sigue = true;
    for (const auto& r : porEnviar) {
        const qsizetype linea = LineasProtocolo::registro(*r).size() + 1;
        if (largo + linea >= limiteCuerpo_) {
            sigue = enviar();
            if (!sigue) break;
        }
        cuerpo.append(r);
        largo += linea;
    }
    if (sigue) enviar();
    registros = leer();
    const qsizetype quedan = pendientes(registros).size();
    if (quedan == 0) return true;
    Consola::error(QStringLiteral("Comando %1: %2 registros sin enviar al servidor, no se elimina nada")
                       .arg(c.id)
                       .arg(quedan));
    responderError(c.id, palabra, StatusReturnCodes::ERROR_DATOS_RESTANTES);
    return false;
}

void ClienteConexion::borrarRegistros(const Comando& c) {
    // Only what the server already has: a pending clocking deleted here would be lost for
    // good. The pending ones stay and go out with the next uploads, which is no failure.
    const auto enviados = registroAsistenciaLocalDAO_.obtenerRegistrosEnviados();
    if (!enviados) {
        responderError(c.id, QStringLiteral("CLEAR LOG_PC"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
        return;
    }
    QList<std::shared_ptr<Entidad>> filas;
    agregarA(filas, *enviados);
    conAsiento(c, QStringLiteral("CLEAR LOG_PC"), [&] { return borrarTodos(filas); });
    const auto quedan = registroAsistenciaLocalDAO_.obtenerRegistrosEnviados();
    if (!quedan || !quedan->isEmpty()) {
        responderError(c.id, QStringLiteral("CLEAR LOG_PC"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
    } else {
        responderOK(c.id, QStringLiteral("CLEAR LOG_PC"));
    }
}

void ClienteConexion::borrarDatos(const Comando& c) {
    QList<std::shared_ptr<RegistroAsistenciaLocal>> registros;
    const auto leer = [this] { return registroAsistenciaLocalDAO_.obtenerListaRegistrosAsistenciaLocal(); };
    if (!registrosEntregados(c, QStringLiteral("CLEAR DATA_PC"), leer, registros)) return;
    // One transaction for everything. Records go first: they refer to their employee, and
    // the database refuses to delete an employee whose records are still there (also one
    // that arrives meanwhile).
    QList<std::shared_ptr<Entidad>> filas;
    agregarA(filas, registros);
    QList<std::shared_ptr<HuellaDigital>> todas;
    for (const auto& empleado : empleadoDAO_.obtenerListaEmpleados()) {
        const auto huellas = exigirHuellas(huellaDigitalDAO_.obtenerHuellasDeEmpleado(empleado));
        empleado->setHuellas(huellas);
        agregarA(filas, huellas);
        todas.append(huellas);
        filas.append(empleado);
    }
    if (conAsiento(c, QStringLiteral("CLEAR DATA_PC"), [&] { return borrarTodos(filas); })) {
        for (const auto& h : todas) limpiarHuella(h);
    }
    if (empleadoDAO_.obtenerCantidadEmpleados() != 0 || registroAsistenciaLocalDAO_.obtenerCantidadRegistros() != 0 ||
        huellaDigitalDAO_.obtenerCantidadHuellas() != 0) {
        responderError(c.id, QStringLiteral("CLEAR DATA_PC"), StatusReturnCodes::ERROR_DATOS_RESTANTES);
    } else {
        responderOK(c.id, QStringLiteral("CLEAR DATA_PC"));
    }
}

// ---------------------------------------------------------------- replies

QString ClienteConexion::responder(const QString& cuerpo, bool* exito) {
    *exito = false;
    QString texto;
    if (!sinResponder_) {
        try {
            HttpCliente http;
            const auto sn = SystemUtils::obtenerSerie();
            if (!sn) throw FallaComando("no se pudo leer el número de serie");
            const HttpRespuesta r = exigir(http.postTexto(
                SystemUtils::obtenerUrlServidor() + QStringLiteral("iclock/devicecmd?SN=") + *sn, cuerpo));
            // A server that does not accept the terminal yet answers 200 "ERROR: ...": not taken.
            *exito = r.estado == 200 && !r.cuerpo.startsWith(QLatin1String("ERROR"));
            texto = r.cuerpo;
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Respuesta de comando: %1").arg(QString::fromUtf8(e.what())));
            // One reply lost does not silence the rest, unless it ends the round.
            if (dynamic_cast<const SinRespuesta*>(&e)) rondaSigue();
        }
    }
    // Kept, acknowledged or not, for the ledger: unacknowledged, it goes again when the server
    // serves the command again.
    respuestaEnCurso_ = RespuestaEnviada{cuerpo, *exito};
    return texto;
}

bool ClienteConexion::responderOK(int32_t id, const QString& palabra) {
    QString cuerpo = cuerpoRespuesta(id, palabra, 0);
    if (palabra == QLatin1String("INFO_PC")) cuerpo = obtenerInfoPC(cuerpo);
    bool exito = false;
    responder(cuerpo, &exito);
    return exito;
}

QString ClienteConexion::responderError(int32_t id, const QString& palabra, int32_t codigo) {
    bool exito = false;
    return responder(cuerpoRespuesta(id, palabra, codigo), &exito);
}

QString ClienteConexion::obtenerInfoPC(const QString& cuerpo) {
    const DatosRedUtil::DatosRed datos = DatosRedUtil::obtenerDatosRed();
    return bloqueInfoPC(cuerpo, DatosRedUtil::direccionIpLocal(), datos.dns, datos.gateway);
}

QString ClienteConexion::bloqueInfoPC(const QString& cuerpo, const std::optional<QString>& ip,
                                      const std::optional<QString>& dns, const std::optional<QString>& gateway) {
    auto presente = [](const std::optional<QString>& v) { return v && !v->trimmed().isEmpty(); };
    QString r = cuerpo + QStringLiteral("\n~Platform=VIZIZ");
    if (presente(ip)) r += QStringLiteral("\nIPAddress=") + *ip;
    if (presente(dns)) r += QStringLiteral("\nDNS=") + *dns;
    if (presente(gateway)) r += QStringLiteral("\nGATEIPAddress=") + *gateway;
    r += QStringLiteral("\nFWVersion=Ver 0.0.1 Nov 2016\n~ZKFPVersion=10");
    return r;
}
