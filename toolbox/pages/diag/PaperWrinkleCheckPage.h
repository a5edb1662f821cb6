#pragma once

#include "toolbox/pagekit/CommandPage.h"

#include <QByteArray>
#include <QString>

namespace vn {

// What the paper wrinkle test page is printed with.
struct WrinkleCheckJob
{
    int paperSizeCode = 0; // the printer's paper size code (only its low byte is sent)
    bool longEdgeFeed = false;
    QString paperType; // the paper type value for the chosen side ("NORMAL", "RECYCLEREV")
    QString colorMode; // "COLOR" or "GRAYSCALE"
};

// The whole print job of the test page: the PJL job header filled in order with the colour
// mode, the direction and the paper type, the page description block with the paper size and
// direction written into it, and the job's end.
QByteArray BuildWrinkleCheckJob(const WrinkleCheckJob &job);

// "Paper Wrinkle Check Mode" (page 131): prints one test page from tray 1 on the chosen paper
// size and type, in colour or black, optionally on the rear side. The page builds the job itself
// and hands the bytes to the printer unchanged.
class PaperWrinkleCheckPage : public CommandPage
{
public:
    static constexpr int kPageId = 131;
    static constexpr int kPaperSize = 4303;
    static constexpr int kPaperType = 4304;
    static constexpr int kRearSide = 4306;
    static constexpr int kColorMode = 4305;
    static constexpr int kStart = 4307;

    explicit PaperWrinkleCheckPage(PrinterContext &context, QWidget *parent = nullptr);

    // The job the controls describe now.
    WrinkleCheckJob selectedJob() const;

protected:
    void initialisePage() override;

private:
    void paperTypeChanged();
    void start();
};

} // namespace vn
