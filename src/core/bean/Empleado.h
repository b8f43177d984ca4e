#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Entidad.h"

class HuellaDigital;

// One employee. `huellas` is never filled nor written by the data-access classes or the
// write executor: callers load, store and delete the fingerprints themselves.
class Empleado : public Entidad {
public:
    Empleado() = default;

    std::optional<int64_t> getIdEmpleado() const { return m_idEmpleado; }
    void setIdEmpleado(std::optional<int64_t> v) { m_idEmpleado = v; }
    std::optional<QString> getRut() const { return m_rut; }
    void setRut(std::optional<QString> v) { m_rut = std::move(v); }
    int32_t getCodigo() const { return m_codigo; }
    void setCodigo(int32_t v) { m_codigo = v; }
    std::optional<QString> getClaveRegistro() const { return m_claveRegistro; }
    void setClaveRegistro(std::optional<QString> v) { m_claveRegistro = std::move(v); }
    std::optional<QString> getNombres() const { return m_nombres; }
    void setNombres(std::optional<QString> v) { m_nombres = std::move(v); }
    std::optional<QString> getApellidos() const { return m_apellidos; }
    void setApellidos(std::optional<QString> v) { m_apellidos = std::move(v); }
    QList<std::shared_ptr<HuellaDigital>> getHuellas() const { return m_huellas; }
    void setHuellas(QList<std::shared_ptr<HuellaDigital>> v) { m_huellas = std::move(v); }
    bool isAdministradorReloj() const { return m_administradorReloj; }
    void setAdministradorReloj(bool v) { m_administradorReloj = v; }
    std::optional<int64_t> getOpstamp() const { return m_opstamp; }
    void setOpstamp(std::optional<int64_t> v) { m_opstamp = v; }
    bool isPendiente() const { return m_pendiente; }
    void setPendiente(bool v) { m_pendiente = v; }
    bool isUsaClave() const { return m_usaClave; }
    void setUsaClave(bool v) { m_usaClave = v; }
    bool isNuevo() const { return m_nuevo; }
    void setNuevo(bool v) { m_nuevo = v; }
    bool isSeleccionado() const { return m_seleccionado; }
    void setSeleccionado(bool v) { m_seleccionado = v; }
    bool isRut() const { return m_isRut; }
    void setIsRut(bool v) { m_isRut = v; }
    // `nombres`, one blank and `apellidos`; an absent part first becomes the empty text in
    // this object itself (hence not const). The stored field is ignored.
    QString getNombreCompleto();
    void setNombreCompleto(std::optional<QString> v) { m_nombreCompleto = std::move(v); }
    int64_t getCantidadHuellas() const { return m_cantidadHuellas; }
    void setCantidadHuellas(int64_t v) { m_cantidadHuellas = v; }

    // Table views: copies of the field at the time of the call.
    int32_t codigoPProperty() const { return m_codigo; }
    std::optional<QString> rutPProperty() const { return m_rut; }
    std::optional<QString> nombresProperty() const { return m_nombres; }
    std::optional<QString> apellidosProperty() const { return m_apellidos; }
    QString nombreCompletoProperty() { return getNombreCompleto(); }
    int64_t cantidadHuellasProperty() const { return m_cantidadHuellas; }

    // Text form: `nombres`, one blank, `apellidos` (absent parts as empty texts).
    QString toString() const;

private:
    std::optional<int64_t> m_idEmpleado;
    std::optional<QString> m_rut;
    int32_t m_codigo = 0;
    std::optional<QString> m_claveRegistro;
    std::optional<QString> m_nombres;
    std::optional<QString> m_apellidos;
    QList<std::shared_ptr<HuellaDigital>> m_huellas;
    bool m_administradorReloj = false;
    std::optional<int64_t> m_opstamp;
    bool m_pendiente = false;
    bool m_usaClave = false;
    bool m_nuevo = false;
    bool m_seleccionado = false;
    bool m_isRut = false;
    std::optional<QString> m_nombreCompleto;
    int64_t m_cantidadHuellas = 0;
};
