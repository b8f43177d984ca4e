#pragma once

class QLineEdit;

// Digit-only validation of a pair of optional numeric fields of one form (a password and
// its repetition): a change that leaves any non-digit is undone, so a pasted text with
// one non-digit leaves the field as it was; leaving a field trims it, marks it red when
// longer than 8 characters and shows the shared prompt while either field is empty.
// GUI thread only; the validators live as long as their fields.
class ValidadorUtil {
  public:
    ValidadorUtil() = delete;

    static constexpr const char* kEstiloNormal = "border: 1px solid transparent;";
    static constexpr const char* kEstiloError = "border: 1px solid red;";

    static void agregarValidadores(QLineEdit* campoA, QLineEdit* campoB);
};
