#pragma once

// Common base of the persistent entities, so that the write executor takes any of them
// through one entry. Entities are held by std::shared_ptr: identity matters (a saved
// entity carries its new id, a fingerprint refers to its employee object).
class Entidad {
public:
    virtual ~Entidad() = default;

protected:
    Entidad() = default;
    Entidad(const Entidad&) = default;
    Entidad& operator=(const Entidad&) = default;
};
