/*
 * Picks the next simulated press from a folder of files and claims it by deleting its file.
 * Candidates are listed and sorted by path, then checked one by one for age, read for the finger's
 * name and removed. A file that fails a step is passed over for the next, so rival readers and
 * writers need no lock.
 */
#include "Spool.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace lector {

namespace {

std::string recortar(const std::string& s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) return {};
    const auto fin = s.find_last_not_of(" \t\r\n");
    return s.substr(inicio, fin - inicio + 1);
}

int64_t nanosegundos(const timespec& t) {
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t reloj(clockid_t cual) {
    timespec t{};
    ::clock_gettime(cual, &t);
    return nanosegundos(t);
}

}  // namespace

int64_t relojAhora() {
    return reloj(CLOCK_REALTIME);
}

int64_t relojArchivos() {
    return reloj(CLOCK_REALTIME_COARSE);
}

std::optional<std::string> tomarPulsacion(const std::filesystem::path& carpeta, int64_t desde) {
    namespace fs = std::filesystem;
    // Error codes instead of exceptions: a missing folder yields an empty list, hence no press.
    std::error_code ec;
    std::vector<fs::path> pulsaciones;
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        const std::string nombre = it->path().filename().string();
        if (nombre.empty() || nombre[0] == '.') continue;
        std::error_code ecTipo;
        if (!it->is_regular_file(ecTipo)) continue;
        pulsaciones.push_back(it->path());
    }
    std::sort(pulsaciones.begin(), pulsaciones.end());
    const int64_t ahora = relojAhora();
    for (const auto& ruta : pulsaciones) {
        struct stat datos {};
        if (::stat(ruta.c_str(), &datos) != 0) continue;  // taken meanwhile
        const int64_t hecha = nanosegundos(datos.st_mtim);
        // A press 6 s old is skipped but its file stays; past 60 s it is deleted as well. A
        // modification time ahead of the clock gives a negative age, which passes the lifetime
        // test.
        if (hecha < desde || ahora - hecha > kVigenciaPulsacionNs) {
            std::error_code ecBorrar;
            if (ahora - hecha > kAbandonoPulsacionNs) fs::remove(ruta, ecBorrar);
            continue;
        }
        // The name is read before the delete, as nothing is left to read afterwards; if someone
        // else deletes the file first, the name is discarded.
        std::string linea;
        {
            std::ifstream entrada(ruta, std::ios::binary);
            if (!entrada) continue;  // taken meanwhile
            // Only the first 512 bytes are looked at, so a longer first line is cut there.
            char bufer[512];
            entrada.read(bufer, sizeof bufer);
            linea.assign(bufer, static_cast<size_t>(entrada.gcount()));
        }
        const auto salto = linea.find('\n');
        if (salto != std::string::npos) linea.resize(salto);
        std::string dedo = recortar(linea);
        if (dedo.empty()) dedo = ruta.stem().string();
        std::error_code ecBorrar;
        // Whoever deletes the file owns the press.
        if (!fs::remove(ruta, ecBorrar)) continue;
        return dedo;
    }
    return std::nullopt;
}

}  // namespace lector
