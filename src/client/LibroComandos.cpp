#include "LibroComandos.h"

#include "bean/AsientoComandoDAO.h"
#include "util/BaseDatosUtil.h"
#include "util/Consola.h"

#include <QSet>

#include <atomic>
#include <exception>
#include <utility>

namespace {

QString resumen(const ComandoServidor& c) {
    return c.comando.left(60).replace(u'\t', u' ');
}

// A serving of a command that ran: the console tells why it does not run again.
void avisarYaEjecutado(const ComandoServidor& c, bool respondeDeNuevo) {
    Consola::info((respondeDeNuevo
                       ? QStringLiteral("Comando %1 ya ejecutado, no se repite; se responde de nuevo: %2")
                       : QStringLiteral("Comando %1 ya ejecutado, no se repite: %2"))
                      .arg(c.id)
                      .arg(resumen(c)));
}

}  // namespace

const std::shared_ptr<LibroComandos>& LibroComandos::delProceso() {
    static const std::shared_ptr<LibroComandos> libro = std::make_shared<LibroComandos>();
    return libro;
}

uint64_t LibroComandos::nuevaRonda() {
    static std::atomic<uint64_t> siguiente{1};
    return siguiente.fetch_add(1);
}

std::shared_ptr<AsientoComando> LibroComandos::fila(const ComandoServidor& c, std::optional<int64_t> id,
                                                    bool ejecutado) {
    auto a = std::make_shared<AsientoComando>();
    a->setIdAsientoComando(id);
    a->setIdComando(c.id);
    a->setComando(c.comando);
    a->setEjecutado(ejecutado);
    return a;
}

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
            pendientes_.append({numero, c, a->getIdAsientoComando()});
            ++pendientesPorComando_[c];
        }
    }
    cargado_ = true;
}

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

uint64_t LibroComandos::antesDeConsultar() {
    std::lock_guard cerrojo(mutex_);
    return ++reloj_;
}

void LibroComandos::olvidarEntrada(uint64_t numero, QList<std::shared_ptr<Entidad>>& filasQueSeVan) {
    const auto it = entradas_.find(numero);
    if (it == entradas_.end()) return;
    if (it->fila) filasQueSeVan.append(fila(it->comando, it->fila, true));
    entradas_.erase(it);
}

LibroComandos::Consulta LibroComandos::alConsultar(uint64_t inicio, const QList<ComandoServidor>& lineas) {
    Consulta consulta;
    QList<std::shared_ptr<Entidad>> seVan;
    {
        std::lock_guard cerrojo(mutex_);
        cargar();
        QHash<ComandoServidor, int> veces;
        for (const ComandoServidor& c : lineas) ++veces[c];

        // What ran before the poll was sent and the poll no longer holds (beyond the times it
        // holds it), and what the server took the reply of before then: the server is done
        // with it. A command running now or begun after the poll was sent is not judged by it.
        for (auto it = ejecutadosPorComando_.begin(); it != ejecutadosPorComando_.end();) {
            int quedan = veces.value(it.key());
            QList<uint64_t> siguen;
            for (const uint64_t numero : std::as_const(it.value())) {
                const auto ei = entradas_.constFind(numero);
                if (ei == entradas_.cend()) continue;
                const Entrada& e = *ei;
                const bool juzgada = !e.enCurso && e.inicio < inicio;
                if (!juzgada) {
                    siguen.append(numero);
                } else if (!(e.tomada && *e.tomada < inicio) && quedan > 0) {
                    --quedan;
                    siguen.append(numero);
                } else {
                    olvidarEntrada(numero, seVan);
                }
            }
            if (siguen.isEmpty()) {
                it = ejecutadosPorComando_.erase(it);
            } else {
                it.value() = std::move(siguen);
                ++it;
            }
        }

        // Each line is a serving of a command that ran, or of one still to run, or a new
        // command, which is queued (and written down) at once.
        QHash<ComandoServidor, int> vistas;
        QList<std::shared_ptr<Entidad>> nuevas;
        for (const ComandoServidor& c : lineas) {
            const int vez = vistas[c]++;
            const QList<uint64_t> ejecutados = ejecutadosPorComando_.value(c);
            if (vez < ejecutados.size()) {
                consulta.yaEjecutados.append({c, ejecutados.at(vez)});
                continue;
            }
            if (vez - ejecutados.size() < pendientesPorComando_.value(c)) continue;
            pendientes_.append({++numeros_, c, std::nullopt});
            ++pendientesPorComando_[c];
            nuevas.append(fila(c, std::nullopt, false));
        }
        if (!nuevas.isEmpty()) {
            if (PersistenceExecutor::ejecutar(QStringLiteral("save list"), nullptr, nuevas).ok()) {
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
    borrar(seVan);
    return consulta;
}

bool LibroComandos::hayPorEjecutar() {
    std::lock_guard cerrojo(mutex_);
    cargar();
    return !pendientes_.isEmpty();
}

void LibroComandos::ejecutar(const QList<Consulta>& consultas, const PlazoComandos& plazo,
                             Ejecutante& ejecutante, uint64_t ronda) {
    std::lock_guard turno(turno_);
    qsizetype quedan = 0;
    for (;;) {
        Pendiente p;
        {
            std::lock_guard cerrojo(mutex_);
            cargar();
            if (pendientes_.isEmpty()) break;
            if (plazo.vencido()) {
                quedan = pendientes_.size();
                break;
            }
            p = pendientes_.takeFirst();
            if (--pendientesPorComando_[p.comando] <= 0) pendientesPorComando_.remove(p.comando);
            // Known as run from here on: a poll meanwhile does not queue it again.
            Entrada e;
            e.comando = p.comando;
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
        tomadas = std::exchange(tomadas_, {});
    }
    borrar(tomadas);
}

void LibroComandos::correr(const Pendiente& p, uint64_t numero, Ejecutante& ejecutante, uint64_t ronda) {
    Asiento asiento(fila(p.comando, p.fila, false));
    Ejecutante::Respuesta r;
    try {
        r = ejecutante.correr(p.comando, asiento);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Comando %1: %2").arg(p.comando.id).arg(QString::fromUtf8(e.what())));
    }
    // The row says what the command answered, unless the server took the reply and no change
    // of the data came with it: then the command is done and the row goes at once, so that a
    // restart never runs it again.
    const std::shared_ptr<AsientoComando>& f = asiento.fila_;
    bool filaSigue = f->getIdAsientoComando().has_value();
    if (!asiento.escrita_ && r.tomada) {
        if (filaSigue && !PersistenceExecutor::ejecutar(QStringLiteral("delete"), f).ok())
            Consola::error(QStringLiteral("No se borró el asiento del comando %1").arg(p.comando.id));
        filaSigue = false;
    } else if (!r.tomada && (!asiento.escrita_ || asiento.escrita_ != r.cuerpo)) {
        f->setEjecutado(true);
        f->setRespuesta(r.cuerpo);
        const QString palabra = filaSigue ? QStringLiteral("update") : QStringLiteral("save");
        if (!PersistenceExecutor::ejecutar(palabra, f).ok())
            Consola::error(QStringLiteral("No se guardó la respuesta del comando %1").arg(p.comando.id));
        filaSigue = f->getIdAsientoComando().has_value();
    }
    std::lock_guard cerrojo(mutex_);
    const auto it = entradas_.find(numero);
    if (it == entradas_.end()) return;
    it->respuesta = r.cuerpo;
    it->ronda = ronda;
    it->enCurso = false;
    it->fila = filaSigue ? f->getIdAsientoComando() : std::nullopt;
    if (r.tomada) {
        it->tomada = ++reloj_;
        if (it->fila) tomadas_.append(fila(p.comando, it->fila, true));
        it->fila.reset();
    }
}

void LibroComandos::reenviar(const ComandoServidor& c, uint64_t numero, const PlazoComandos& plazo,
                             Ejecutante& ejecutante, uint64_t ronda) {
    QString cuerpo;
    {
        std::lock_guard cerrojo(mutex_);
        const auto it = entradas_.find(numero);
        const bool responde = it != entradas_.end() && !it->enCurso && it->respuesta && !it->tomada &&
                              it->ronda != ronda && !plazo.vencido();
        if (!responde) {
            avisarYaEjecutado(c, false);
            return;
        }
        cuerpo = *it->respuesta;
    }
    avisarYaEjecutado(c, true);
    const std::optional<bool> tomada = ejecutante.reenviar(cuerpo);
    if (!tomada) return;
    std::lock_guard cerrojo(mutex_);
    const auto it = entradas_.find(numero);
    if (it == entradas_.end()) return;
    it->ronda = ronda;
    if (*tomada) {
        it->tomada = ++reloj_;
        if (it->fila) tomadas_.append(fila(c, it->fila, true));
        it->fila.reset();
    }
}

void LibroComandos::borrar(const QList<std::shared_ptr<Entidad>>& filas) {
    if (filas.isEmpty()) return;
    if (PersistenceExecutor::ejecutar(QStringLiteral("delete list"), nullptr, filas).ok()) return;
    // One row already gone fails the list: the others go one by one.
    for (const auto& f : filas) PersistenceExecutor::ejecutar(QStringLiteral("delete"), f);
}
