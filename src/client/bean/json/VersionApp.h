#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The published update announcement: the latest version and where to download it.
class VersionApp {
public:
    const std::optional<QString>& getVersionZolbix() const { return versionZolbix_; }
    void setVersionZolbix(std::optional<QString> v) { versionZolbix_ = std::move(v); }
    const std::optional<QString>& getUrl() const { return url_; }
    void setUrl(std::optional<QString> v) { url_ = std::move(v); }

    // Absent for a text that is not a JSON object fitting the record.
    static std::optional<VersionApp> desdeJson(const QByteArray& texto);

private:
    std::optional<QString> versionZolbix_;
    std::optional<QString> url_;
};
