#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The installation's settings file, config/terminal.ini below the working directory
// (TERMINAL_CONFIG names another file). tools/initdb writes it; the program only reads it.
// Secrets read from here are never printed.
namespace Ajustes {

// Keys, grouped as in the file.
inline constexpr const char* kClaveBaseDatos = "database/key";          // "<32 hex> <11 letters>"
inline constexpr const char* kServidorConexionMs = "server/connectTimeoutMs";
inline constexpr const char* kServidorTotalMs = "server/timeoutMs";
inline constexpr const char* kCaBundle = "tls/caBundle";                // extra trusted CAs (PEM)
inline constexpr const char* kNubeClaveAes = "cloud/aesKey";
inline constexpr const char* kNubePiezaIv = "cloud/ivPiece";
inline constexpr const char* kNubeDireccion = "cloud/lookupUrl";
inline constexpr const char* kNubeTotalMs = "cloud/timeoutMs";
inline constexpr const char* kVersionDireccion = "update/url";
inline constexpr const char* kVersionTotalMs = "update/timeoutMs";
inline constexpr const char* kLectorBiblioteca = "reader/library";
inline constexpr const char* kLectorSpool = "reader/spool";            // simulated reader's presses
inline constexpr const char* kLectorSinDispositivo = "reader/noDevice"; // 1: no reader attached
inline constexpr const char* kLectorFalloCada = "reader/readFailureEvery";  // N: every Nth press unreadable
inline constexpr const char* kLectorDepuracion = "reader/debug";        // 1: print lights and beeper

QString rutaArchivo();
// The value of a key; absent when the file or the key is missing or empty.
std::optional<QString> texto(const char* clave);
// An integer setting; the default when missing or not a number.
int entero(const char* clave, int porDefecto);

}  // namespace Ajustes
