// Interface texts of the demo data set. Ids are line numbers of the language
// files; ids whose wording the screens do not fix get a visible placeholder.
#include <map>
#include <string>

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

namespace {

constexpr int kLastId = 216;

const char* const kLanguageFileNames[4] = {
    "LOCALIZE\\ENGLISH.TXT",
    "LOCALIZE\\SPANISH.TXT",
    "LOCALIZE\\FRANCAIS.TXT",
    "LOCALIZE\\DEUTCH.TXT",
};

const std::map<int, std::string>& EnglishTexts() {
    static const std::map<int, std::string> texts = {
        {1, "SINGLE PLAYER"}, {2, "MULTIPLAYER"}, {3, "Quit"}, {4, "Single Race"}, {5, "Freestyle"},
        {6, "Time Attack"}, {7, "Championship"}, {8, "Local Network"}, {9, "Internet"}, {10, "Options"},
        {11, "Continue"}, {13, "Video"}, {14, "Sound"}, {15, "Controls"}, {20, "Rider"}, {43, "Back"}, {44, "Laps"},
        {46, "Race"}, {47, "Race"}, {53, "Start"}, {54, "Pause"}, {55, "Resume"}, {56, "Retire"},
        {57, "Quit Championship"}, {60, "Host a Game"}, {61, "Session Name"}, {62, "Create"},
        {65, "Local Network Games"}, {66, "Join"}, {67, "Refresh"}, {68, "Bike"}, {74, "Soft"},
        {75, "Medium"}, {76, "Hard"}, {79, "125cc"}, {81, "250cc"}, {83, "400cc"}, {87, "Lobby"},
        {90, "Throttle"}, {91, "Brake"}, {92, "Lean Forward"}, {93, "Lean Back"}, {94, "Steer Left"},
        {95, "Steer Right"}, {96, "Clutch"}, {97, "Stunt"}, {98, "Left"}, {99, "Right"},
        {100, "Turn Left"}, {101, "Turn Right"}, {103, "Camera"}, {104, "Screenshot"},
        {113, "Stunt 1"}, {114, "Stunt 2"}, {115, "Look Back"}, {116, "Time limit"}, {117, "Off"},
        {118, "On"}, {119, "Off"}, {120, "On"}, {121, "Standard"}, {122, "Sport"}, {123, "Pro"},
        {124, "Analog"}, {125, "Digital"}, {126, "Eject"}, {132, "Rec. Panel"}, {146, "Tracks"},
        {147, "Tutorial"}, {148, "Points"}, {149, "On"}, {150, "Off"}, {151, "Custom"},
        {160, "Replay"}, {164, "Budget"}, {165, "Left"}, {166, "Race Results"},
        {167, "Freestyle Round"}, {168, "Freestyle Results"}, {169, "Pos  Rider             Pts  Best Lap"},
        {170, "Rider              Score"}, {171, "Testing your graphics card..."}, {172, "Championship"},
        {173, "Loading tracks..."}, {176, "Rider              Points"}, {184, "Searching the local network..."},
        {185, "Searching the internet..."}, {186, "No network available"}, {187, "The game directory cannot be reached"},
        {188, "The search could not start"}, {189, "Setup"}, {190, "Race"}, {191, "Points"},
        {192, "Race running"}, {193, "VSync"}, {194, "No VSync"}, {195, "Calibrate"},
        {196, "Password On"}, {197, "Password Off"}, {198, "Password"}, {199, "Nb Players"},
        {200, "Chat"},
        {69, "Suspension"}, {70, "Gearing"}, {71, "Tyres"}, {72, "Steering"},
    };
    return texts;
}

// A few words of each other language, so their accented letters are exercised.
const std::map<int, std::string>& LanguageTexts(int language) {
    static const std::map<int, std::string> spanish = {
        {1, "UN JUGADOR"}, {2, "MULTIJUGADOR"}, {3, "Salir"}, {10, "Opciones"}, {43, "Atr\xE1s"},
        {53, "Empezar"}, {55, "Continuar"}, {147, "Tutor\xED" "a"}, {173, "\xA1" "Cargando circuitos!"},
    };
    static const std::map<int, std::string> french = {
        {1, "UN JOUEUR"}, {2, "MULTIJOUEUR"}, {3, "Quitter"}, {10, "Options"}, {43, "Retour"},
        {7, "Championnat"}, {13, "Vid\xE9o"}, {173, "Chargement des pistes..."},
    };
    static const std::map<int, std::string> german = {
        {1, "EIN SPIELER"}, {2, "MEHRSPIELER"}, {3, "Beenden"}, {10, "Optionen"}, {43, "Zur\xFC" "ck"},
        {14, "Ger\xE4usche"}, {173, "Strecken werden geladen..."},
    };
    static const std::map<int, std::string> none;
    switch (language) {
        case 1: return spanish;
        case 2: return french;
        case 3: return german;
        default: return none;
    }
}

}  // namespace

std::vector<uint8_t> DemoLanguageFile(int language) {
    const auto& english = EnglishTexts();
    const auto& own = LanguageTexts(language);
    std::string file;
    for (int id = 1; id <= kLastId; ++id) {
        if (auto it = own.find(id); it != own.end())
            file += it->second;
        else if (auto en = english.find(id); en != english.end())
            file += en->second;
        else
            file += "Text " + std::to_string(id);
        file += '\r';
    }
    return {file.begin(), file.end()};
}

void AddLanguageTexts(DemoDataFile& data) {
    for (int language = 0; language < 4; ++language)
        data.Add(kLanguageFileNames[language], DemoLanguageFile(language), language % 2 == 0);
}

}  // namespace tools
