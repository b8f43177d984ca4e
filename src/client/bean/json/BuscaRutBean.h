#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Request and reply record of the cloud person lookup. The request sets the IV text and the
// encrypted identity number; the reply brings the names. `extra1` and `extra2` travel with the
// record but the program gives them no meaning.
class BuscaRutBean {
public:
    const std::optional<QString>& getIv() const { return iv_; }
    void setIv(std::optional<QString> v) { iv_ = std::move(v); }
    const std::optional<QString>& getRut() const { return rut_; }
    void setRut(std::optional<QString> v) { rut_ = std::move(v); }
    const std::optional<QString>& getExtra1() const { return extra1_; }
    void setExtra1(std::optional<QString> v) { extra1_ = std::move(v); }
    const std::optional<QString>& getNombres() const { return nombres_; }
    void setNombres(std::optional<QString> v) { nombres_ = std::move(v); }
    const std::optional<QString>& getApellidos() const { return apellidos_; }
    void setApellidos(std::optional<QString> v) { apellidos_ = std::move(v); }
    const std::optional<QString>& getExtra2() const { return extra2_; }
    void setExtra2(std::optional<QString> v) { extra2_ = std::move(v); }

    // Compact JSON object, one member per field; fields without value are written as null.
    QByteArray aJson() const;
    // Absent for the JSON null and for a text that does not fit the record.
    static std::optional<BuscaRutBean> desdeJson(const QByteArray& texto);

private:
    std::optional<QString> iv_;
    std::optional<QString> rut_;
    std::optional<QString> extra1_;
    std::optional<QString> nombres_;
    std::optional<QString> apellidos_;
    std::optional<QString> extra2_;
};
