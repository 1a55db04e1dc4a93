// Calendar tracking: the hour and day changes that the graph's bars need.

#include "app/TGX512f1.h"

void TGX512f1::InitBoDoSincesEtc() {}

void TGX512f1::UpdateBoDoSincesEtc()
{
    dtNowish = Now();
}
