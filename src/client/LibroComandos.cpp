/*
 * Queues the commands received in polls, runs them, and keeps a repeated line from running its
 * command again. antesDeConsultar stamps a poll, alConsultar matches its lines against what ran
 * and what waits and queues the rest, and ejecutar runs the queue and then answers the repeats
 * again. Commands also live as database rows, which cargar reads back before use. One clock,
 * reloj_, orders polls, runs and endings; mutex_ guards the shared state and turno_ lets one
 * ejecutar work at a time.
 */
#include "LibroComandos.h"

#include "bean/AsientoComandoDAO.h"
#include "util/BaseDatosUtil.h"
#include "util/Consola.h"

#include <QSet>

#include <atomic>
#include <exception>
#include <utility>

namespace {

// A serving of a command that ran: the console tells why it does not run again.
void avisarYaEjecutado(const ComandoServidor& c, bool respondeDeNuevo) {
    Consola::info((respondeDeNuevo
                       ? QStringLiteral("Comando %1 ya ejecutado, no se repite; se responde de nuevo: %2")
                       : QStringLiteral("Comando %1 ya ejecutado, no se repite: %2"))
                      .arg(c.id)
                      .arg(c.resumen()));
}

}  // namespace

const std::shared_ptr<LibroComandos>& LibroComandos::delProceso() {
    // Built at the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static const std::shared_ptr<LibroComandos> libro = std::make_shared<LibroComandos>();
    return libro;
}

uint64_t LibroComandos::nuevaRonda() {
    static std::atomic<uint64_t> siguiente{1};
    // One counter for the whole process, so no two callers get the same number; reenviar relies on
    // that to tell this round's answers from earlier ones.
    return siguiente.fetch_add(1);
}

// Without an id the row is to be saved as new; with one it stands for the stored row, to be
// updated or deleted.
std::shared_ptr<AsientoComando> LibroComandos::fila(const ComandoServidor& c, std::optional<int64_t> id,
                                                    bool ejecutado) {
    auto a = std::make_shared<AsientoComando>();
    a->setIdAsientoComando(id);
    a->setIdComando(c.id);
    a->setComando(c.comando);
    a->setEjecutado(ejecutado);
    return a;
}

// Callers hold mutex_. The table is read until one read succeeds for the current database; later
// calls stop at cargado_.
void LibroComandos::cargar() {
    std::shared_ptr<SessionFactory> base;
    try {
        base = BaseDatosUtil::getSessionFactory();
    } catch (const std::exception&) {
        return;  // no database: what is in memory is all there is
    }
    if (base_.lock() != base) {
        // Another database than the one read (a test's): what it holds is what there is.
        entradas_.clear();
        ejecutadosPorComando_.clear();
        pendientes_.clear();
        pendientesPorComando_.clear();
        tomadas_.clear();
        base_ = base;
        cargado_ = false;
    }
    if (cargado_) return;
    const auto asientos = AsientoComandoDAO().obtenerAsientos();
    if (!asientos) {
        Consola::error(QStringLiteral("No se pudo leer lo que se sabe de los comandos del servidor"));
        return;  // read again at the next use
    }
    // After a failed read, commands may be queued and saved before the next try. Their rows are
    // then both in memory and in the table, and loading them as well would queue them twice.
    QSet<int64_t> conocidas;
    for (const Entrada& e : std::as_const(entradas_))
        if (e.fila) conocidas.insert(*e.fila);
    for (const Pendiente& p : std::as_const(pendientes_))
        if (p.fila) conocidas.insert(*p.fila);
    for (const auto& a : *asientos) {
        if (!a->getIdAsientoComando() || conocidas.contains(*a->getIdAsientoComando())) continue;
        const ComandoServidor c{a->getIdComando(), a->getComando()};
        const uint64_t numero = ++numeros_;
        if (a->isEjecutado()) {
            Entrada e;
            e.comando = c;
            e.respuesta = a->getRespuesta();
            e.fila = a->getIdAsientoComando();
            entradas_.insert(numero, e);
            ejecutadosPorComando_[c].append(numero);
        } else {
            // A row not marked as run goes back to the queue, so a command received before a
            // restart still gets its turn.
            pendientes_.append({numero, c, a->getIdAsientoComando()});
            ++pendientesPorComando_[c];
        }
    }
    cargado_ = true;
}

// Clears memory only: the rows stay and cargar reads them again. reloj_, numeros_ and enCamino_
// are left alone, so polls in flight keep valid stamps and entry numbers are not reused.
void LibroComandos::olvidar() {
    std::lock_guard cerrojo(mutex_);
    entradas_.clear();
    ejecutadosPorComando_.clear();
    pendientes_.clear();
    pendientesPorComando_.clear();
    tomadas_.clear();
    base_.reset();
    cargado_ = false;
}

// To be called before the request is sent. With a later stamp, a command begun in between would
// look older than the poll, and alConsultar would take its absence as the server being done with
// it.
LibroComandos::Consultando LibroComandos::antesDeConsultar() {
    std::lock_guard cerrojo(mutex_);
    const uint64_t inicio = ++reloj_;
    enCamino_.insert(inicio);
    return Consultando(this, inicio);
}

// While the object lives its stamp holds back purgar, so it must outlast the call to alConsultar.
LibroComandos::Consultando::~Consultando() {
    if (!libro_) return;
    std::lock_guard cerrojo(libro_->mutex_);
    const auto it = libro_->enCamino_.find(inicio_);
    if (it != libro_->enCamino_.end()) libro_->enCamino_.erase(it);
}

// Callers hold mutex_. The entry itself stays until purgar; only its row is handed over for
// deletion, and clearing e.fila keeps it from being handed over twice.
void LibroComandos::terminar(Entrada& e, uint64_t desde, QList<std::shared_ptr<Entidad>>& filas) {
    e.hasta = desde;
    if (e.fila) filas.append(fila(e.comando, e.fila, true));
    e.fila.reset();
}

void LibroComandos::purgar() {
    // With no poll in flight the bound lies past every stamp given, so all ended entries go. With
    // hasta 7 and the oldest poll at 5 the entry stays, since that poll may still bring the
    // command; with the oldest at 9 it goes.
    const uint64_t masAntigua = enCamino_.empty() ? reloj_ + 1 : *enCamino_.begin();
    for (auto it = ejecutadosPorComando_.begin(); it != ejecutadosPorComando_.end();) {
        it.value().removeIf([&](uint64_t numero) {
            const auto e = entradas_.constFind(numero);
            if (e == entradas_.cend()) return true;
            if (!e->hasta || masAntigua < *e->hasta) return false;
            entradas_.erase(e);
            return true;
        });
        it = it.value().isEmpty() ? ejecutadosPorComando_.erase(it) : std::next(it);
    }
}

LibroComandos::Consulta LibroComandos::alConsultar(const Consultando& consultando,
                                                   const QList<ComandoServidor>& lineas) {
    const uint64_t inicio = consultando.inicio_;
    Consulta consulta;
    QList<std::shared_ptr<Entidad>> seVan;
    {
        std::lock_guard cerrojo(mutex_);
        cargar();
        purgar();
        QHash<ComandoServidor, int> veces;
        for (const ComandoServidor& c : lineas) ++veces[c];

        // What ran before the poll was sent and the poll no longer holds (beyond the times it
        // holds it): the server is done with it. A command running now or begun after the poll
        // was sent is not judged by it; one the server was done with before, it cannot hold.
        for (auto it = ejecutadosPorComando_.begin(); it != ejecutadosPorComando_.end(); ++it) {
            // If a command ran twice and the poll holds it once, the first run uses up quedan and
            // the second is ended, provided it is over and began before the poll.
            int quedan = veces.value(it.key());
            for (const uint64_t numero : std::as_const(it.value())) {
                Entrada& e = entradas_[numero];
                if (!e.sirveA(inicio)) continue;
                if (quedan > 0) {
                    --quedan;
                } else if (!e.enCurso && !e.hasta && e.inicio < inicio) {
                    terminar(e, inicio, seVan);
                }
            }
        }

        // Each line is a serving of a command that ran, or of one still to run, or a new
        // command, which is queued (and written down) at once.
        QHash<ComandoServidor, int> vistas;
        QList<std::shared_ptr<Entidad>> nuevas;
        for (const ComandoServidor& c : lineas) {
            // Equal lines are told apart by their position: the first takes the first run that
            // serves this poll, the second the next one.
            const int vez = vistas[c]++;
            int sirve = 0;
            std::optional<uint64_t> ejecutado;
            for (const uint64_t numero : ejecutadosPorComando_.value(c)) {
                if (!entradas_[numero].sirveA(inicio)) continue;
                if (sirve++ == vez) {
                    ejecutado = numero;
                    break;
                }
            }
            if (ejecutado) {
                consulta.yaEjecutados.append({c, *ejecutado});
                continue;
            }
            // With three equal lines, one run and one pending: the first matches the run; the
            // second gives 1 - 1 = 0, below 1, so it is queued already; the third gives 2 - 1 = 1,
            // not below 1, and is queued now.
            if (vez - sirve < pendientesPorComando_.value(c)) continue;
            pendientes_.append({++numeros_, c, std::nullopt});
            ++pendientesPorComando_[c];
            nuevas.append(fila(c, std::nullopt, false));
        }
        if (!nuevas.isEmpty()) {
            if (PersistenceExecutor::ejecutar(QStringLiteral("save list"), nullptr, nuevas).ok()) {
                // The new commands are the last of pendientes_, in the order of nuevas, because
                // mutex_ has been held since they were appended. Their row ids let correr update
                // or delete these rows instead of saving others.
                const qsizetype desde = pendientes_.size() - nuevas.size();
                for (qsizetype i = 0; i < nuevas.size(); ++i)
                    pendientes_[desde + i].fila =
                        std::static_pointer_cast<AsientoComando>(nuevas.at(i))->getIdAsientoComando();
            } else {
                Consola::error(QStringLiteral("No se guardaron los %1 comandos recibidos; se ejecutan igual")
                                   .arg(nuevas.size()));
            }
        }
        consulta.porEjecutar = static_cast<int32_t>(pendientes_.size());
    }
    // Done once mutex_ is released, so the deletes do not hold up other threads using the book.
    borrar(seVan);
    return consulta;
}

bool LibroComandos::hayPorEjecutar() {
    std::lock_guard cerrojo(mutex_);
    // Loading first makes commands left in the table by an earlier run of the program count too.
    cargar();
    return !pendientes_.isEmpty();
}

void LibroComandos::ejecutar(const QList<Consulta>& consultas, const PlazoComandos& plazo,
                             Ejecutante& ejecutante, uint64_t ronda) {
    // Held for the whole call, so two rounds do not run commands at once. mutex_ is released while
    // a command runs, which lets polls be handled meanwhile.
    std::lock_guard turno(turno_);
    qsizetype quedan = 0;
    for (;;) {
        Pendiente p;
        {
            std::lock_guard cerrojo(mutex_);
            cargar();
            if (pendientes_.isEmpty()) break;
            // Checked between commands only: one that has begun is not cut short, and the rest
            // stay queued with their rows.
            if (plazo.vencido()) {
                quedan = pendientes_.size();
                break;
            }
            p = pendientes_.takeFirst();
            if (--pendientesPorComando_[p.comando] <= 0) pendientesPorComando_.remove(p.comando);
            // Known as run from here on: a poll meanwhile does not queue it again.
            Entrada e;
            e.comando = p.comando;
            // Later than any poll already stamped, so alConsultar does not end this run because
            // such a poll lacks it.
            e.inicio = ++reloj_;
            e.fila = p.fila;
            e.enCurso = true;
            entradas_.insert(p.numero, e);
            ejecutadosPorComando_[p.comando].append(p.numero);
        }
        correr(p, p.numero, ejecutante, ronda);
    }
    if (quedan > 0)
        Consola::info(
            QStringLiteral("Tiempo de comandos de la ronda agotado: %1 comandos quedan para la siguiente")
                .arg(quedan));
    for (const Consulta& consulta : consultas) {
        for (const auto& [c, numero] : consulta.yaEjecutados) reenviar(c, numero, plazo, ejecutante, ronda);
    }
    QList<std::shared_ptr<Entidad>> tomadas;
    {
        std::lock_guard cerrojo(mutex_);
        // The rows gathered by correr and reenviar leave under the lock and are deleted together
        // after it.
        tomadas = std::exchange(tomadas_, {});
        purgar();
    }
    borrar(tomadas);
}

void LibroComandos::correr(const Pendiente& p, uint64_t numero, Ejecutante& ejecutante, uint64_t ronda) {
    Asiento asiento(fila(p.comando, p.fila, false));
    // If the command throws, r keeps its initial value and the entry is still closed below, so it
    // does not stay enCurso.
    Ejecutante::Respuesta r;
    try {
        r = ejecutante.correr(p.comando, asiento);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Comando %1: %2").arg(p.comando.id).arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Consola::error(QStringLiteral("Comando %1: falla inesperada").arg(p.comando.id));
    }
    // The row says what the command answered, unless the server took the reply and no change
    // of the data came with it: then the command is done and the row goes at once, so that a
    // restart never runs it again.
    const std::shared_ptr<AsientoComando>& f = asiento.fila_;
    // Two cases need no write here: a row already written with this same answer, and a written one
    // whose reply was taken, which terminar hands to tomadas_ for deletion.
    bool filaSigue = f->getIdAsientoComando().has_value();
    if (!asiento.escrita_ && r.tomada) {
        if (filaSigue && !PersistenceExecutor::ejecutar(QStringLiteral("delete"), f).ok())
            Consola::error(QStringLiteral("No se borró el asiento del comando %1").arg(p.comando.id));
        filaSigue = false;
    } else if (!r.tomada && (!asiento.escrita_ || asiento.escrita_ != r.cuerpo)) {
        f->setEjecutado(true);
        f->setRespuesta(r.cuerpo);
        // A command whose row could not be saved on arrival has no id, so its row is first saved
        // here; the id is then read again to learn whether there is a row to keep track of.
        const QString palabra = filaSigue ? QStringLiteral("update") : QStringLiteral("save");
        if (!PersistenceExecutor::ejecutar(palabra, f).ok())
            Consola::error(QStringLiteral("No se guardó la respuesta del comando %1").arg(p.comando.id));
        filaSigue = f->getIdAsientoComando().has_value();
    }
    std::lock_guard cerrojo(mutex_);
    // The entry may be gone: olvidar or a change of database can empty entradas_ while the command
    // runs.
    const auto it = entradas_.find(numero);
    if (it == entradas_.end()) return;
    it->respuesta = r.cuerpo;
    it->ronda = ronda;
    it->enCurso = false;
    it->fila = filaSigue ? f->getIdAsientoComando() : std::nullopt;
    // The ending is stamped later than the polls in flight, so purgar keeps the entry while one of
    // them, which may still hold the command, is being handled.
    if (r.tomada) terminar(*it, ++reloj_, tomadas_);
}

void LibroComandos::reenviar(const ComandoServidor& c, uint64_t numero, const PlazoComandos& plazo,
                             Ejecutante& ejecutante, uint64_t ronda) {
    QString cuerpo;
    {
        std::lock_guard cerrojo(mutex_);
        const auto it = entradas_.find(numero);
        // The round check keeps a command brought by several polls of one round from being
        // answered twice, and also covers one that correr has just run.
        const bool responde = it != entradas_.end() && !it->enCurso && it->respuesta && !it->hasta &&
                              it->ronda != ronda && !plazo.vencido();
        if (!responde) {
            avisarYaEjecutado(c, false);
            return;
        }
        cuerpo = *it->respuesta;
    }
    avisarYaEjecutado(c, true);
    const std::optional<bool> tomada = ejecutante.reenviar(cuerpo);
    // Without a result the round is not noted, so another poll's copy can try again in this same
    // round; a false notes it, and the next try waits for a later round.
    if (!tomada) return;
    std::lock_guard cerrojo(mutex_);
    const auto it = entradas_.find(numero);
    if (it == entradas_.end()) return;
    it->ronda = ronda;
    if (*tomada) terminar(*it, ++reloj_, tomadas_);
}

// Called without mutex_ held, since a failed list is followed by one database call per row.
void LibroComandos::borrar(const QList<std::shared_ptr<Entidad>>& filas) {
    if (filas.isEmpty()) return;
    if (PersistenceExecutor::ejecutar(QStringLiteral("delete list"), nullptr, filas).ok()) return;
    // One row already gone fails the list: the others go one by one.
    for (const auto& f : filas) PersistenceExecutor::ejecutar(QStringLiteral("delete"), f);
}
