/*
 * Writes each text as one UTF-8 line and flushes it; both streams share one mutex, so lines
 * written here by several threads never mix.
 */
#include "Consola.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& bloqueo() {
    static std::mutex m;
    return m;
}
void escribir(FILE* destino, const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    std::lock_guard lock(bloqueo());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), destino);
    std::fputc('\n', destino);
    std::fflush(destino);
}
}  // namespace

namespace Consola {
void error(const QString& texto) { escribir(stderr, texto); }
void info(const QString& texto) { escribir(stdout, texto); }
}  // namespace Consola
