// Saving the graph as a JPEG file, its write test and the destination dialog.

#include "app/TGX512f1.h"

void TGX512f1::BuildsSaveToStaticPathAndExtn(const QString&, const QString&) {}

bool TGX512f1::boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString&, const QString&)
{
    return false;
}

void TGX512f1::SaveImgToStatic3() {}

void TGX512f1::ChangeImageDestSpec() {}

void TGX512f1::buChangeImageFileSpecClick() {}

void TGX512f1::buForEventHandlerToSetFilenameClick() {}
