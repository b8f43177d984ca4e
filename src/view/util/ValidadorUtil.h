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

    // The neutral look is the platform's own frame. A mark draws a full frame of its own whose
    // border and padding add up to the platform frame, so a marked field keeps its height.
    static constexpr const char* kEstiloNormal = "";
    static constexpr const char* kEstiloError =
        "border: 1px solid red; border-radius: 2px; padding: 2px 1px;";

    static void agregarValidadores(QLineEdit* campoA, QLineEdit* campoB);
};
