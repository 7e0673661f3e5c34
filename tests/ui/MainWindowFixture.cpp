#include "MainWindowFixture.h"

#include "display/Engine.h"

MainWindowFixture::~MainWindowFixture() {
    Form.reset();
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
}

std::vector<int> MainWindowFixture::Displayed() {
    std::vector<int> ids;
    const auto& laps = Display::TEngine::Instance()->GetLaps();
    for (int i = 1; i <= laps.Count(); ++i)
        ids.push_back(laps.GetRef(i)->GetLapId());
    return ids;
}

unsigned MainWindowFixture::DisplayedColour(int lapId) {
    const auto& laps = Display::TEngine::Instance()->GetLaps();
    for (int i = 1; i <= laps.Count(); ++i)
        if (laps.GetRef(i)->GetLapId() == lapId)
            return laps.GetRef(i)->Colour;
    return 0;
}

void MainWindowFixture::SetUseMph(bool useMph) {
    Display::TEngine::Instance()->SetUseMph(useMph);
}
