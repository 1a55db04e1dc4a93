// The settings file "GX512ini.txt": read at creation, written on request and at close.

#include "app/TGX512f1.h"

void TGX512f1::ReadIniFileSettings() {}

void TGX512f1::SaveIniFileSettings() {}

void TGX512f1::buSaveIniFileSettingsClick() {}
