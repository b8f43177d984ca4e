/*
 * Loads the reader library with dlopen, looks up its functions with dlsym and hands out the filled
 * table of pointers only when the mandatory ones are all there. Otherwise the caller gets null
 * and, if it passed a string for it, the reason.
 */
#include "BibliotecaLector.h"

#include <dlfcn.h>

#include <QByteArray>

QString BibliotecaLector::rutaPorDefecto() { return QStringLiteral(TERMINAL_DEFAULT_READER_LIBRARY); }

std::shared_ptr<BibliotecaLector> BibliotecaLector::cargar(const QString& ruta, QString* error) {
    const QByteArray archivo = ruta.toLocal8Bit();
    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call; RTLD_LOCAL keeps
    // the library's symbols away from others loaded later.
    void* h = dlopen(archivo.constData(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        if (error) *error = QStringLiteral("No se pudo cargar la biblioteca del lector %1: %2")
                                .arg(ruta, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    std::shared_ptr<BibliotecaLector> b(new BibliotecaLector);
    b->ruta_ = ruta;
    b->handle_ = h;
    QString faltan;
    // The cast follows the declared type of each pointer. Missing names are gathered, so the error
    // lists them together.
    auto resolver = [&](auto& destino, const char* nombre, bool obligatorio) {
        destino = reinterpret_cast<std::remove_reference_t<decltype(destino)>>(dlsym(h, nombre));
        if (destino == nullptr && obligatorio) faltan += (faltan.isEmpty() ? "" : ", ") + QString::fromLatin1(nombre);
    };
    resolver(b->Init, "lhd_Init", true);
    resolver(b->Terminate, "lhd_Terminate", true);
    resolver(b->GetDeviceCount, "lhd_GetDeviceCount", true);
    resolver(b->OpenDevice, "lhd_OpenDevice", true);
    resolver(b->CloseDevice, "lhd_CloseDevice", true);
    resolver(b->GetParameters, "lhd_GetParameters", true);
    resolver(b->SetParameters, "lhd_SetParameters", true);
    resolver(b->AcquireFingerprint, "lhd_AcquireFingerprint", true);
    resolver(b->DBInit, "lhd_DBInit", true);
    resolver(b->DBFree, "lhd_DBFree", true);
    resolver(b->DBSetParameter, "lhd_DBSetParameter", true);
    resolver(b->DBAdd, "lhd_DBAdd", true);
    resolver(b->DBDel, "lhd_DBDel", true);
    resolver(b->DBCount, "lhd_DBCount", true);
    resolver(b->DBIdentify, "lhd_DBIdentify", true);
    resolver(b->DBMerge, "lhd_DBMerge", true);
    resolver(b->BlobToBase64, "lhd_BlobToBase64", true);
    resolver(b->Base64ToBlob, "lhd_Base64ToBlob", true);
    // May stay null; FS::configurar tests it before calling.
    resolver(b->Configure, "lhd_Configure", false);
    if (!faltan.isEmpty()) {
        if (error) *error = QStringLiteral("La biblioteca del lector %1 no tiene: %2").arg(ruta, faltan);
        // None of its functions has been called yet, so unloading cannot pull code from under a
        // thread.
        dlclose(h);
        return nullptr;
    }
    // Never unloaded: a thread may still be returning from one of its calls.
    return b;
}
