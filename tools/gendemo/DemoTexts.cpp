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
        {185, "Searching the internet..."}, {186, "No network available"}, {187, "No game found"},
        {188, "Connection failed"}, {189, "Setup"}, {190, "No track chosen"}, {191, "Points"},
        {192, "Race running"}, {193, "VSync"}, {194, "No VSync"}, {195, "Calibrate"},
        {196, "Password On"}, {197, "Password Off"}, {198, "Password"}, {199, "Nb Players"},
        {200, "Chat"},
    };
    return texts;
}

// The settings screens' wording (options, video, sound, controls, profiles),
// for ids the list above leaves open.
const std::map<int, std::string>& SettingsTexts() {
    static const std::map<int, std::string> texts = {
        {12, "Profiles"}, {16, "Edit Profile"}, {17, "Rider"}, {18, "Bike"}, {19, "Name"}, {21, "New"},
        {23, "Delete"}, {24, "Edit"}, {26, "Profiles"}, {27, "Cancel"}, {28, "Video"}, {29, "Display Mode"},
        {30, "Brightness"}, {31, "Contrast"}, {32, "Scene Detail"}, {37, "Low Detail"}, {38, "Medium Detail"},
        {39, "High Detail"}, {50, "Choose a Profile"}, {58, "Effects Volume"}, {59, "Music Volume"},
        {77, "Default Keys"}, {105, "Keyboard"}, {106, "Gamepad"}, {107, "Analog"}, {108, "Analog Twist"},
        {109, "Force"}, {111, "Feedback On"}, {112, "Feedback Off"}, {133, "Save Replay"},
        {134, "Load Replay"}, {135, "Replay Slot 1"}, {136, "Replay Slot 2"}, {137, "Replay Slot 3"},
        {138, "Replay Slot 4"}, {139, "Replay Slot 5"}, {140, "Replay Slot 6"}, {141, "Rewind"},
        {142, "Record"}, {143, "Play"}, {144, "Stop"}, {145, "Forward"}, {155, "Low Terrain"},
        {156, "Medium Terrain"}, {157, "High Terrain"}, {158, "Small Textures"}, {159, "Full Textures"},
        {174, "No Mip Maps"}, {175, "Mip Maps"}, {177, "       Races    Wins   Points"}, {178, "MX"},
        {179, "SX"}, {180, "Free"}, {181, "Other"}, {182, "Champ"}, {183, "Total"},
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
        else if (auto set = SettingsTexts().find(id); set != SettingsTexts().end())
            file += set->second;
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
