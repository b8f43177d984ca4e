#pragma once

#include <QString>
#include <memory>

#include "lector_huellas.h"

// The reader library loaded at run time, with every entry point resolved. It stays
// loaded until the process ends.
class BibliotecaLector {
public:
    // Absent when the file does not load or an entry point is missing; *error then says
    // which.
    static std::shared_ptr<BibliotecaLector> cargar(const QString& ruta, QString* error);

    // The path used when the settings name none.
    static QString rutaPorDefecto();

    decltype(&::lhd_Init) Init = nullptr;
    decltype(&::lhd_Terminate) Terminate = nullptr;
    decltype(&::lhd_GetDeviceCount) GetDeviceCount = nullptr;
    decltype(&::lhd_OpenDevice) OpenDevice = nullptr;
    decltype(&::lhd_CloseDevice) CloseDevice = nullptr;
    decltype(&::lhd_GetParameters) GetParameters = nullptr;
    decltype(&::lhd_SetParameters) SetParameters = nullptr;
    decltype(&::lhd_AcquireFingerprint) AcquireFingerprint = nullptr;
    decltype(&::lhd_DBInit) DBInit = nullptr;
    decltype(&::lhd_DBFree) DBFree = nullptr;
    decltype(&::lhd_DBSetParameter) DBSetParameter = nullptr;
    decltype(&::lhd_DBAdd) DBAdd = nullptr;
    decltype(&::lhd_DBDel) DBDel = nullptr;
    decltype(&::lhd_DBCount) DBCount = nullptr;
    decltype(&::lhd_DBIdentify) DBIdentify = nullptr;
    decltype(&::lhd_DBMerge) DBMerge = nullptr;
    decltype(&::lhd_BlobToBase64) BlobToBase64 = nullptr;
    decltype(&::lhd_Base64ToBlob) Base64ToBlob = nullptr;
    // Only the simulated device has it.
    decltype(&::lhd_Configure) Configure = nullptr;

    QString ruta() const { return ruta_; }

private:
    BibliotecaLector() = default;
    QString ruta_;
    void* handle_ = nullptr;
};
