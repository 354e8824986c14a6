// Interface texts of the demo data set. Ids are line numbers of the language
// files; ids nothing shows get a visible placeholder, so a screen that starts
// showing one is noticed.
#include <map>
#include <string>

#include "tools/gendemo/DemoDataFile.h"

namespace tools {

namespace {

// Each language file gets exactly this many entries. An id above it in the maps below would be
// dropped silently, and ids 201 to 216, which no map covers, come out as placeholders.
constexpr int kLastId = 216;

// The position is the language number, and it must match the cases in LanguageTexts: 1 Spanish, 2
// French, 3 German. Number 0 has no case there and so falls through to the English wording. A
// further language needs a name here, a case there and a higher loop bound in AddLanguageTexts.
const char* const kLanguageFileNames[4] = {
    "LOCALIZE\\ENGLISH.TXT",
    "LOCALIZE\\SPANISH.TXT",
    "LOCALIZE\\FRANCAIS.TXT",
    "LOCALIZE\\DEUTCH.TXT",
};

const std::map<int, std::string>& EnglishTexts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. If an id were listed twice, the map would keep the first text without any error. No
    // text may contain a carriage return: that ends an entry in the file, and every later id would
    // move down by one. The @ signs and runs of spaces go into the file unchanged.
    static const std::map<int, std::string> texts = {
        // Main menu and its game types.
        {1, "SINGLE PLAYER"}, {2, "MULTIPLAYER"}, {3, "Quit"}, {4, "Motocross"}, {5, "Supercross"},
        {6, "Freestyle"}, {7, "Championship"}, {8, "Local Network"}, {9, "Internet"}, {10, "Options"},
        {11, "OK"}, {13, "Video"}, {14, "Sound"}, {15, "Controls"}, {20, "Rider"},
        // Race settings and the pause menu.
        {43, "Back"}, {44, "Laps"}, {45, "Riders"}, {46, "Simulation"}, {47, "Arcade"}, {53, "Start"},
        {54, "Pause"}, {55, "Resume"}, {56, "Retire"}, {57, "Quit Championship"},
        // Network.
        {60, "Host a Game"}, {61, "Session Name"}, {62, "Create"}, {65, "Local Network Games"}, {66, "Join"},
        {67, "Refresh"},
        // Bike setup.
        {68, "Bike Setup"}, {69, "Engine"}, {70, "Suspension"}, {71, "Tyres"}, {72, "Brakes"}, {73, "Setup"},
        {74, "Soft"}, {75, "Medium"}, {76, "Hard"}, {78, "Preview"}, {79, "125cc"},
        {80, "125cc: light and quick to turn,@the bike to learn on."}, {81, "250cc"},
        {82, "250cc: the all-rounder, more power@and still forgiving."}, {83, "400cc"},
        {84, "400cc: big power for riders@who can hold it."}, {86, "Custom"}, {87, "Lobby"},
        // Actions.
        {90, "Throttle"}, {91, "Brake"}, {92, "Lean Forward"}, {93, "Lean Back"}, {94, "Steer Left"},
        {95, "Steer Right"}, {96, "Clutch"}, {97, "Stunt"}, {98, "Left"}, {99, "Right"}, {100, "Turn Left"},
        {101, "Turn Right"}, {103, "Camera"}, {104, "Screenshot"}, {113, "Stunt 1"}, {114, "Stunt 2"},
        {115, "Look Back"}, {116, "Minutes"}, {132, "Rec. Panel"}, {160, "Slow Motion"},
        // Sound options and switches.
        {117, "3D Sound Off"}, {118, "3D Sound On"}, {119, "Ambience Off"}, {120, "Ambience On"},
        {121, "Standard"}, {122, "Sport"}, {123, "Pro"}, {124, "Analog"}, {125, "Digital"}, {126, "Eject"},
        {149, "Bilinear On"}, {150, "Bilinear Off"},
        // Event list and tracks.
        {129, "Clear"}, {130, "All"}, {131, "Shuffle"}, {146, "Tracks"}, {147, "Tutorial"}, {148, "Checkpoints"},
        // Bike option 1 and the presets.
        {151, "Special"}, {152, "Standard: steady and calm."}, {153, "Sport: sharper steering."},
        {154, "Pro: all the bike can give."}, {164, "Budget"}, {165, "Left"},
        // Results.
        {166, "Race Results"}, {167, "Freestyle Round"}, {168, "Freestyle Results"},
        {169, "Pos  Rider             Pts  Best Lap"}, {170, "Rider              Score"},
        {171, "Testing your graphics card..."}, {172, "Championship"}, {173, "Loading tracks..."},
        {176, "Rider              Points"},
        // Network states and the lobby.
        {184, "Searching the local network..."}, {185, "Searching the internet..."}, {186, "No network available"},
        {187, "The game directory cannot be reached"}, {188, "The search could not start"}, {189, "Bike"}, {190, "Event"}, {191, "Checkpoints"},
        {192, "(race running)"}, {193, "VSync"}, {194, "No VSync"}, {195, "Calibrate"}, {196, "Password On"},
        {197, "Password Off"}, {198, "Password"}, {199, "Max Players"}, {200, "Chat"},
    };
    return texts;
}

// The settings screens' wording (options, video, sound, controls, profiles),
// for ids the list above leaves open.
const std::map<int, std::string>& SettingsTexts() {
    // Consulted only after the English map has missed, so an id added to both would show the
    // wording from there and the entry here would never appear. No id is in both at present.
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

// The other languages: every text a player meets on the way to a race.
const std::map<int, std::string>& LanguageTexts(int language) {
    // Accented letters are single Latin-1 bytes, so one letter is one byte in the file. A hex
    // escape takes in every hex digit that follows, which is why some literals are split: without
    // the break after \xED, the "de" of "deo" would be read as part of the escape. The n after
    // \xF3 is no hex digit, so that word needs no break.
    static const std::map<int, std::string> spanish = {
        {1, "UN JUGADOR"}, {2, "MULTIJUGADOR"}, {3, "Salir"}, {4, "Motocross"}, {5, "Supercross"},
        {6, "Estilo libre"}, {7, "Campeonato"}, {8, "Red local"}, {9, "Internet"}, {10, "Opciones"},
        {11, "Aceptar"}, {12, "Perfiles"}, {13, "V\xED" "deo"}, {14, "Sonido"}, {15, "Controles"},
        {27, "Cancelar"}, {43, "Atr\xE1s"}, {44, "Vueltas"}, {45, "Pilotos"}, {46, "Simulaci\xF3n"},
        {47, "Arcade"}, {53, "Empezar"}, {54, "Pausa"}, {55, "Continuar"}, {56, "Retirarse"},
        {57, "Dejar el campeonato"}, {68, "Ajustes de la moto"}, {116, "Minutos"}, {129, "Vaciar"},
        {130, "Todas"}, {131, "Mezclar"}, {146, "Circuitos"}, {147, "Tutor\xED" "a"}, {148, "Puntos de control"},
        {166, "Resultados"}, {172, "Campeonato"}, {173, "\xA1" "Cargando circuitos!"},
    };
    // No accented letter here is followed by 0-9 or a-f, so none of these literals is split. Check
    // that again when a word changes.
    static const std::map<int, std::string> french = {
        {1, "UN JOUEUR"}, {2, "MULTIJOUEUR"}, {3, "Quitter"}, {4, "Motocross"}, {5, "Supercross"},
        {6, "Freestyle"}, {7, "Championnat"}, {8, "R\xE9seau local"}, {9, "Internet"}, {10, "Options"},
        {11, "OK"}, {12, "Profils"}, {13, "Vid\xE9o"}, {14, "Son"}, {15, "Commandes"}, {27, "Annuler"},
        {43, "Retour"}, {44, "Tours"}, {45, "Pilotes"}, {46, "Simulation"}, {47, "Arcade"}, {53, "D\xE9marrer"},
        {54, "Pause"}, {55, "Reprendre"}, {56, "Abandonner"}, {57, "Quitter le championnat"},
        {68, "R\xE9glages de la moto"}, {116, "Minutes"}, {129, "Vider"}, {130, "Toutes"}, {131, "M\xE9langer"},
        {146, "Circuits"}, {147, "Didacticiel"}, {148, "Balises"}, {166, "R\xE9sultats"}, {172, "Championnat"},
        {173, "Chargement des pistes..."},
    };
    // "Zur\xFC" is split because the c after it is a hex digit; the u after \xE4 is not.
    static const std::map<int, std::string> german = {
        {1, "EIN SPIELER"}, {2, "MEHRSPIELER"}, {3, "Beenden"}, {4, "Motocross"}, {5, "Supercross"},
        {6, "Freestyle"}, {7, "Meisterschaft"}, {8, "Lokales Netz"}, {9, "Internet"}, {10, "Optionen"},
        {11, "OK"}, {12, "Profile"}, {13, "Grafik"}, {14, "Ger\xE4usche"}, {15, "Steuerung"}, {27, "Abbrechen"},
        {43, "Zur\xFC" "ck"}, {44, "Runden"}, {45, "Fahrer"}, {46, "Simulation"}, {47, "Arcade"}, {53, "Start"},
        {54, "Pause"}, {55, "Weiter"}, {56, "Aufgeben"}, {57, "Meisterschaft beenden"}, {68, "Motorrad"},
        {116, "Minuten"}, {129, "Leeren"}, {130, "Alle"}, {131, "Mischen"}, {146, "Strecken"},
        {147, "Training"}, {148, "Kontrollpunkte"}, {166, "Ergebnisse"}, {172, "Meisterschaft"},
        {173, "Strecken werden geladen..."},
    };
    // Serves language 0 and numbers outside 1 to 3. Every lookup in it misses, so such a file
    // consists of the shared English wording rather than being an error.
    static const std::map<int, std::string> none;
    switch (language) {
        case 1: return spanish;
        case 2: return french;
        case 3: return german;
        default: return none;
    }
}

}  // namespace

// Builds the whole file in memory, one entry per id, taking the first hit among the language's own
// text, the English map, the settings map and a numbered placeholder. A partly translated language
// therefore shows English for the rest and never an empty line.
std::vector<uint8_t> DemoLanguageFile(int language) {
    const auto& english = EnglishTexts();
    const auto& own = LanguageTexts(language);
    std::string file;
    // Ids start at 1 because they are line numbers. No id may be skipped, since an entry is found
    // by its position alone.
    for (int id = 1; id <= kLastId; ++id) {
        // For Spanish, id 3 gives "Salir" from its own map, id 20 gives "Rider" from the English
        // map, id 28 gives "Video" from the settings map, and id 22, which is in none, gives "Text
        // 22".
        if (auto it = own.find(id); it != own.end())
            file += it->second;
        else if (auto en = english.find(id); en != english.end())
            file += en->second;
        else if (auto set = SettingsTexts().find(id); set != SettingsTexts().end())
            file += set->second;
        else
            file += "Text " + std::to_string(id);
        // A lone carriage return, with no line feed, closes every entry including the last, so the
        // file holds 216 of them.
        file += '\r';
    }
    // Copies the string's characters as bytes. Where char is signed, \xED is held as -19 and the
    // conversion to uint8_t brings it back to 237, so accented letters survive.
    return {file.begin(), file.end()};
}

void AddLanguageTexts(DemoDataFile& data) {
    // Even numbers are flagged for packing, so English and French go in packed while Spanish and
    // German are stored, and the language files cover both forms.
    for (int language = 0; language < 4; ++language)
        data.Add(kLanguageFileNames[language], DemoLanguageFile(language), language % 2 == 0);
}

}  // namespace tools
