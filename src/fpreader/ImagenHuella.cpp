#include "ImagenHuella.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "Plantilla.h"

namespace lector {

namespace {

enum class Patron { Arco, Presilla, Verticilo };

struct Ondulacion {
    double kx, ky, fase, amplitud;
};

struct Dedo {
    Patron patron;
    double periodo;
    double cx, cy;  // core, relative to the image centre
    double lado;    // a loop opens to the left (-1) or to the right (+1)
    std::array<Ondulacion, 4> ondulaciones;
};

Dedo dedoDeNombre(std::string_view nombre) {
    Generador g(hashNombre(nombre) ^ 0xA11CE5EEDull);
    Dedo d{};
    d.patron = static_cast<Patron>(g.siguiente() % 3);
    d.periodo = 8.0 + 2.5 * g.uniforme();
    d.cx = 18.0 * (g.uniforme() - 0.5);
    d.cy = -20.0 + 30.0 * (g.uniforme() - 0.5);
    d.lado = g.uniforme() < 0.5 ? -1.0 : 1.0;
    for (auto& o : d.ondulaciones) {
        const double longitud = 70.0 + 110.0 * g.uniforme();
        const double angulo = 2.0 * M_PI * g.uniforme();
        o.kx = 2.0 * M_PI / longitud * std::cos(angulo);
        o.ky = 2.0 * M_PI / longitud * std::sin(angulo);
        o.fase = 2.0 * M_PI * g.uniforme();
        o.amplitud = 0.6 + 1.6 * g.uniforme();
    }
    return d;
}

double suave(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Distance-like field whose level lines are the ridges.
double campo(const Dedo& d, double u, double v) {
    switch (d.patron) {
        case Patron::Arco:
            return v - 28.0 * std::exp(-(u * u) / 4200.0);
        case Patron::Verticilo:
            return std::sqrt(u * u + v * v) + d.periodo * std::atan2(v, u) / (2.0 * M_PI);
        case Patron::Presilla:
        default: {
            // Rings around the core, stretched downwards and swept to one side below it.
            const double vv = v > 0.0 ? 0.45 * v : v;
            const double uu = u - d.lado * (v > 0.0 ? 0.004 * v * v : 0.0);
            return std::sqrt(uu * uu + vv * vv);
        }
    }
}

}  // namespace

void sintetizarImagen(std::string_view nombre, uint64_t semillaPulsacion, uint8_t* imagen, int ancho, int alto) {
    const Dedo d = dedoDeNombre(nombre);
    Generador g(semillaPulsacion);
    const double dx = 12.0 * (g.uniforme() - 0.5);
    const double dy = 12.0 * (g.uniforme() - 0.5);
    const double giro = 0.14 * (g.uniforme() - 0.5);
    const double contraste = 0.75 + 0.25 * g.uniforme();
    const double presion = 0.92 + 0.08 * g.uniforme();
    const double cg = std::cos(giro), sg = std::sin(giro);
    const double mx = ancho / 2.0, my = alto / 2.0;
    const double ejeX = 0.43 * ancho * presion, ejeY = 0.46 * alto * presion;

    // Each waviness term is sin(a x + b y + c) in image coordinates, so it splits into a
    // column part and a row part: sin(ax) cos(by + c) + cos(ax) sin(by + c).
    constexpr size_t kOndas = std::tuple_size_v<decltype(d.ondulaciones)>;
    std::vector<double> senX(kOndas * ancho), cosX(kOndas * ancho);
    std::array<double, kOndas> senY{}, cosY{};
    std::array<double, kOndas> a{}, b{};
    for (size_t k = 0; k < kOndas; ++k) {
        const auto& o = d.ondulaciones[k];
        // fx = cg px + sg py, fy = -sg px + cg py with px = x - mx - dx, py = y - my - dy.
        a[k] = o.kx * cg - o.ky * sg;
        b[k] = o.kx * sg + o.ky * cg;
        for (int x = 0; x < ancho; ++x) {
            senX[k * ancho + x] = o.amplitud * std::sin(a[k] * (x - mx - dx));
            cosX[k * ancho + x] = o.amplitud * std::cos(a[k] * (x - mx - dx));
        }
    }

    for (int y = 0; y < alto; ++y) {
        const double py = y - my - dy;
        for (size_t k = 0; k < kOndas; ++k) {
            senY[k] = std::sin(b[k] * py + d.ondulaciones[k].fase);
            cosY[k] = std::cos(b[k] * py + d.ondulaciones[k].fase);
        }
        const double ey = (py + 8.0) / ejeY;
        for (int x = 0; x < ancho; ++x) {
            // Where this pixel lies on the finger.
            const double px = x - mx - dx;
            const double fx = cg * px + sg * py;
            const double fy = -sg * px + cg * py;
            // The fingertip's outline, soft at the edge.
            const double ex = px / ejeX;
            const double borde = std::sqrt(ex * ex + ey * ey);
            const double cubierto = 1.0 - suave(0.90, 1.0, borde);
            double gris = 246.0;
            if (cubierto > 0.0) {
                double fase = 2.0 * M_PI * campo(d, fx - d.cx, fy - d.cy) / d.periodo;
                for (size_t k = 0; k < kOndas; ++k) {
                    fase += senX[k * ancho + x] * cosY[k] + cosX[k * ancho + x] * senY[k];
                }
                const double cresta = 0.5 + 0.5 * std::cos(fase);
                gris = 246.0 - cubierto * contraste * 200.0 * cresta;
            }
            // Sensor noise: four uniforms give a bell of spread ~9 grey levels.
            const uint64_t r = g.siguiente();
            const int suma = static_cast<int>(r & 0xFF) + static_cast<int>((r >> 8) & 0xFF) +
                             static_cast<int>((r >> 16) & 0xFF) + static_cast<int>((r >> 24) & 0xFF);
            gris += (suma - 510) * (9.0 / 147.0);
            imagen[static_cast<size_t>(y) * ancho + x] = static_cast<uint8_t>(std::clamp(std::lround(gris), 0L, 255L));
        }
    }
}

}  // namespace lector
