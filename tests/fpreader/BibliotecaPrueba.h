/*
 * Loads the reader's shared library with dlopen and offers its lhd_ functions as typed pointers,
 * so the tests call the built .so and not code linked into the test program. The first get() opens
 * the library and fills the pointers in one pass; later calls return the same object. Nothing
 * closes the handle, so the pointers stay usable until the process ends.
 */
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lector_huellas.h"

// The reader library as the program sees it: loaded at run time from the build folder.
struct BibliotecaPrueba {
// The operand of decltype is not evaluated, so only the header's declaration is used and no lhd_
// symbol has to be linked.
#define LHD_FUNCION(nombre) decltype(&::lhd_##nombre) nombre = nullptr;
    LHD_FUNCION(Init)
    LHD_FUNCION(Terminate)
    LHD_FUNCION(GetDeviceCount)
    LHD_FUNCION(OpenDevice)
    LHD_FUNCION(CloseDevice)
    LHD_FUNCION(GetParameters)
    LHD_FUNCION(SetParameters)
    LHD_FUNCION(AcquireFingerprint)
    LHD_FUNCION(DBInit)
    LHD_FUNCION(DBFree)
    LHD_FUNCION(DBSetParameter)
    LHD_FUNCION(DBAdd)
    LHD_FUNCION(DBDel)
    LHD_FUNCION(DBCount)
    LHD_FUNCION(DBIdentify)
    LHD_FUNCION(DBMerge)
    LHD_FUNCION(BlobToBase64)
    LHD_FUNCION(Base64ToBlob)
    LHD_FUNCION(Configure)
#undef LHD_FUNCION
    void* handle = nullptr;

    static std::string ruta() {
        const char* dir = std::getenv("TERMINAL_BINARY_DIR");
        // Without the variable the path is relative to the working directory:
        // "./lib/libfpreader.so".
        return std::string(dir ? dir : ".") + "/lib/libfpreader.so";
    }

    // One loading per process, as in the program.
    static BibliotecaPrueba& get() {
        static BibliotecaPrueba b = [] {
            BibliotecaPrueba x;
            x.handle = dlopen(ruta().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (x.handle == nullptr) {
                ADD_FAILURE() << "no se cargó " << ruta() << ": " << dlerror();
                // Ends the whole run, not one test: the fixtures would otherwise call through null
                // pointers.
                std::abort();
            }
// #nombre turns the field's name into text, so Init is looked up as "lhd_Init".
#define LHD_RESOLVER(nombre)                                                         \
    x.nombre = reinterpret_cast<decltype(x.nombre)>(dlsym(x.handle, "lhd_" #nombre)); \
    if (x.nombre == nullptr) std::abort();
            LHD_RESOLVER(Init)
            LHD_RESOLVER(Terminate)
            LHD_RESOLVER(GetDeviceCount)
            LHD_RESOLVER(OpenDevice)
            LHD_RESOLVER(CloseDevice)
            LHD_RESOLVER(GetParameters)
            LHD_RESOLVER(SetParameters)
            LHD_RESOLVER(AcquireFingerprint)
            LHD_RESOLVER(DBInit)
            LHD_RESOLVER(DBFree)
            LHD_RESOLVER(DBSetParameter)
            LHD_RESOLVER(DBAdd)
            LHD_RESOLVER(DBDel)
            LHD_RESOLVER(DBCount)
            LHD_RESOLVER(DBIdentify)
            LHD_RESOLVER(DBMerge)
            LHD_RESOLVER(BlobToBase64)
            LHD_RESOLVER(Base64ToBlob)
            LHD_RESOLVER(Configure)
#undef LHD_RESOLVER
            return x;
        }();
        return b;
    }
};
