// Product.cpp: the product's fixed identifiers.
#include "Base/Rtl/Product.h"

const wchar* ProductShortName() {
    return u"Vq";
}
const wchar* ProductName() {
    return u"Tarnholm";
}
const char* ProductCode() {
    return "vq1";
}
// Spells the same code as ProductCode in 16-bit characters. The two literals are independent, so a
// change to one must be repeated in the other.
const wchar* ProductCodeWide() {
    return u"vq1";
}
const wchar* ExeGetProductTitle() {
    return u"Tarnholm Ashbound";
}

unsigned ExeGetBuildNumber() {
    return 38153;
}
unsigned ExeGetProgramId() {
    return 1;
}
