// Saving the graph as a JPEG file, its write test and the destination dialog.

#include "app/Memo.h"
#include "app/TGX512f1.h"
#include "files/WriteTests.h"
#include "graph/ImageFileName.h"
#include "graph/JpegExport.h"
#include "graph/TImage.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <optional>
#include <stdexcept>

namespace {

// The extension is left out of the answer because ChangeImageDestSpec takes it from its own box,
// eSaveToStaticExt.
const QString ksChangeDestPrompt = QStringLiteral("Enter where you want the image file with the\r"
                                                  "graph saved. It can be simple (MyFile), or complex...\r"
                                                  "(C:\\Users\\Me\\MyFile)... or in between.\r"
                                                  "Do not put the extension on.");

} // namespace

// Keeps the joined name in the member that SaveImgToStatic3 writes to.
void TGX512f1::BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2)
{
    sSaveToStaticPathAndExtn = sBuildsSaveToStaticPathAndExtn(sPathAndName2, sExt2);
}

// Tries the destination by writing the lines of meRawFromDevice to a probe file and deleting it
// again. A probe that cannot be deleted is only logged: the write itself worked, so the answer is
// still true.
bool TGX512f1::boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                            const QString& sExt)
{
    const QString sNamePlusX = sProbeFileName(sPathAndName, sExt);
    if (boTestCanSaveMemoToFile(meRawFromDevice->lines(), sNamePlusX)) {
        if (!QFile::remove(sNamePlusX)) {
            DoLogItemHeaderInMeTmpMemoForDevelMsgs();
            AddDevelLines(lsProbeNotDeletedLines(sNamePlusX));
        }
        return true;
    }
    DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    AddDevelLines(lsProbeNotSavedLines());
    return false;
}

// Takes a deep copy of the shown graph and saves that copy. A failure is thrown, which skips the
// page as well; ScrollGraphPrepNewLines catches it and logs the reason.
void TGX512f1::SaveImgToStatic3()
{
    imgLocal->Picture = GraphPicture().copy();
    const QString sReason = sSaveImageAsJpegFile(imgLocal->Picture, sSaveToStaticPathAndExtn);
    if (!sReason.isEmpty())
        throw std::runtime_error(sReason.toStdString());
    if (cbPublishPage->isChecked())
        PublishPageBesideImage();
}

void TGX512f1::ChangeImageDestSpec()
{
    std::optional<QString> oAnswer = Dialogs().InputBox("Change where image saved", ksChangeDestPrompt, "");
    // Only a missing answer counts as cancelled; an empty text goes on to the write test.
    if (!oAnswer)
        return; // cancelled: the destination stays as it is
    QString& sNewSpec = *oAnswer;
    if (boStripTrailingDots(sNewSpec))
        Dialogs().ShowMessage("Name should not end with '.'  All have been removed for you.");
    // The box, the full name and the flag change only after the test has passed, so a rejected
    // name leaves the earlier destination in use.
    if (boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(sNewSpec, eSaveToStaticExt->text())) {
        eSaveToStaticFn->setText(sNewSpec);
        // setText raises no change event when the text stays the same.
        buForEventHandlerToSetFilenameClick();
        // From here on each scroll saves the image.
        boCanWriteToImageFile = true;
    } else {
        Dialogs().ShowMessage("Sorry... not satisfactory... but you can try again!");
    }
}

void TGX512f1::buChangeImageFileSpecClick()
{
    ChangeImageDestSpec();
}

void TGX512f1::buForEventHandlerToSetFilenameClick()
{
    BuildsSaveToStaticPathAndExtn(eSaveToStaticFn->text(), eSaveToStaticExt->text());
}
