/*
 * Encodes the race configuration in memory and packs it into a single file. SampleAiBin fills an
 * image of the computer drivers' data and EncodeAiBin turns it, or an image a test has altered,
 * into bytes with a fixed layout. The qualifying times and the race texts are produced directly as
 * bytes. SampleConfigItems gathers the results under their pack names, and WriteSamplePacks hands
 * that list to the pack writer. The text functions share one language index, 0 to 4, which selects
 * the wording, the filler word and the file name alike.
 */
#include "tools/makedisc/configwriter.h"

#include "platform/bytes.h"

namespace {

// Writes a text field of exactly width bytes, so that whatever follows keeps its offset whatever
// the length of the text.
void Name(ByteWriter& w, const std::string& text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    // Shorter text keeps the zeros behind it, longer text is cut. Text that fills the field leaves
    // no zero at its end, so a reader has to stop at the width.
    for (size_t i = 0; i < text.size() && i < width; ++i) field[i] = uint8_t(text[i]);
    w.Bytes(field.data(), field.size());
}

} // namespace

// Writes the fields in file order with no padding beyond the bytes shown: 124 bytes of version,
// team names and weather values, then 432 driver records of 40 bytes, which puts the three table
// lengths at offset 17404 and the table values at 17416. Adding or moving a field shifts all that
// comes after it.
std::vector<uint8_t> EncodeAiBin(const AiBinImage& image) {
    ByteWriter w;
    w.I32(image.version);
    for (const std::string& team : image.teams) Name(w, team, 10);
    w.I32(image.wetBias);
    w.I32(image.stormBias);
    w.I32(image.wetGrip);
    w.I32(image.stormGrip);
    w.I32(image.dryGrip);
    for (const auto& block : image.blocks)
        for (const AiBinDriver& d : block) {
            // A record is 16 bytes of name, 12 single bytes and three 32-bit values, 40 in all.
            Name(w, d.name, 16);
            // The order here is the file's order, with the plus picks ahead of the minus picks,
            // although the tables below go minus first. The three zeros fill the group up to
            // twelve bytes.
            for (uint8_t b :
                 {d.team, d.reserved, d.qualifyingClass, d.decisionInterval, d.launchRange, d.plusPicks,
                  d.minusPicks, d.bestOffsetPicks, d.overOffsetPicks, uint8_t(0), uint8_t(0), uint8_t(0)})
                w.U8(b);
            w.I32(d.throttle);
            w.I32(d.overtakeBias);
            w.I32(d.redBias);
        }
    // This order also fixes which entry of storedLengths belongs to which table: 0 is minus, 1 is
    // plus and 2 is offset.
    const std::vector<int16_t>* tables[3] = {&image.minus, &image.plus, &image.offset};
    // Lengths count entries, not bytes, and all three come before the first value. A stored length
    // of 0 or more replaces the real size, so 0 is an override too and only a negative value means
    // the size.
    for (int t = 0; t < 3; ++t)
        w.U32(uint32_t(image.storedLengths[t] >= 0 ? image.storedLengths[t] : int64_t(tables[t]->size())));
    // The tables are written whole even when a stored length says otherwise, which lets a fixture
    // hold a length that disagrees with its data.
    for (const auto* table : tables)
        for (int16_t v : *table) w.I16(v);
    return w.out;
}

// Fills the 27 blocks alike except for the driver names. Fields not set here keep the defaults of
// AiBinDriver, such as two plus and two minus picks.
AiBinImage SampleAiBin() {
    AiBinImage image;
    static const char* const kTeams[10] = {"Kesta",  "Orla", "Vanta", "Halde", "Rovel",
                                           "Takari", "C512", "Del",   "Quib",  "Dran"};
    for (int t = 0; t < 10; ++t) image.teams[size_t(t)] = kTeams[t];
    image.wetBias = 0x1800;
    image.stormBias = 0x2800;
    image.wetGrip = 0x1000;
    image.stormGrip = 0x0800;
    image.dryGrip = 0x1EB8;
    for (int b = 0; b < 27; ++b)
        for (int i = 0; i < 16; ++i) {
            AiBinDriver& d = image.blocks[size_t(b)][size_t(i)];
            // The longest name, "D26-15", takes six of the sixteen bytes.
            d.name = "D" + std::to_string(b) + "-" + std::to_string(i);
            // Two drivers share a team, so the sixteen fill teams 0 to 7, and the last two names
            // in kTeams have no driver in the sample.
            d.team = uint8_t(i / 2);
            d.qualifyingClass = uint8_t(1 + i / 2);
            // Cycles through 2, 3 and 4, so that neighbouring drivers differ.
            d.decisionInterval = uint8_t(2 + i % 3);
            d.launchRange = uint8_t(5 + i);
            // Rises with the driver's index from 0xF000 to 0xFF00, which stays under the default
            // of 0x10000.
            d.throttle = 0xF000 + 0x100 * i;
            d.overtakeBias = 0x4000;
            d.redBias = 0x2000;
        }
    // Twenty entries hold whole cycles of both patterns: 0 to 3 five times in minus, 0 to 4 four
    // times in plus, so each value is equally frequent within its table.
    for (int k = 0; k < 20; ++k) {
        // Hundredths of the target speed: a driver's pace varies by a few per cent.
        image.minus.push_back(int16_t(k % 4));
        image.plus.push_back(int16_t(k % 5));
    }
    // Gives 21 entries from -100 to 100 in steps of 10. Both ends are included, so the middle
    // entry is 0.
    for (int k = -10; k <= 10; ++k) image.offset.push_back(int16_t(k * 10));
    return image;
}

// Writes 114 entries of two 16-bit values, 4 bytes each, which makes the 456 bytes.
std::vector<uint8_t> SampleQualifyingTimes() {
    ByteWriter w;
    for (int k = 0; k < 114; ++k) {
        // The pattern repeats every ten entries, and the second value is 6 above the first: entry
        // 13 holds 63 and 69.
        w.U16(uint16_t(60 + k % 10));
        w.U16(uint16_t(66 + k % 10));
    }
    return w.out;
}

namespace {

// The wording of the lines the race shows, in English, French, German, Italian and Spanish, in the
// capitals and signs the sample fonts draw. Format lines carry the conversions their callers give.
struct RaceTextLine {
    // The line's place in the finished text, counted from 0. It is matched by value, so the table
    // may leave gaps, and a number of 130 or more would never be written.
    int line;
    const char* text[5];
};

constexpr RaceTextLine kRaceText[] = {
    {0, {"BREVANOX", "BREVANOX", "BREVANOX", "BREVANOX", "BREVANOX"}},
    {1, {"FINAL LAP", "DERNIER TOUR", "LETZTE RUNDE", "ULTIMO GIRO", "ULTIMA VUELTA"}},
    {2, {"LAP TIME", "TEMPS AU TOUR", "RUNDENZEIT", "TEMPO SUL GIRO", "TIEMPO DE VUELTA"}},
    {3, {"PIT LANE", "VOIE DES STANDS", "BOXENGASSE", "CORSIA BOX", "CALLE DE BOXES"}},
    {4, {"WARNING", "AVERTISSEMENT", "VERWARNUNG", "AMMONIZIONE", "AVISO"}},
    {5, {"WRONG WAY", "MAUVAIS SENS", "FALSCHE RICHTUNG", "SENSO VIETATO", "DIRECCION CONTRARIA"}},
    {6, {"FASTEST LAP", "MEILLEUR TOUR", "SCHNELLSTE RUNDE", "GIRO PIU VELOCE", "VUELTA RAPIDA"}},
    {10, {"STAGE FAILED", "ETAPE MANQUEE", "ETAPPE VERFEHLT", "TAPPA FALLITA", "ETAPA FALLIDA"}},
    {11,
     {"BEST LAP %d:%02d.%02d", "MEILLEUR TOUR %d:%02d.%02d", "BESTE RUNDE %d:%02d.%02d",
      "GIRO MIGLIORE %d:%02d.%02d", "MEJOR VUELTA %d:%02d.%02d"}},
    {12,
     {"TIME TRIAL OVER", "CONTRE LA MONTRE FINI", "ZEITFAHREN BEENDET", "CRONO FINITA",
      "CONTRARRELOJ ACABADA"}},
    {13,
     {"%d PENALTY POINTS", "%d POINTS DE PENALITE", "%d STRAFPUNKTE", "%d PUNTI DI PENALITA",
      "%d PUNTOS DE SANCION"}},
    {14, {"1ST", "1ER", "1.", "1O", "1O"}},
    {15, {"2ND", "2E", "2.", "2O", "2O"}},
    {16, {"3RD", "3E", "3.", "3O", "3O"}},
    {17, {"%dTH", "%dE", "%d.", "%dO", "%dO"}},
    {18, {"DISQUALIFIED", "DISQUALIFIE", "DISQUALIFIZIERT", "SQUALIFICATO", "DESCALIFICADO"}},
    {19, {"1 OF 5", "1 SUR 5", "1 VON 5", "1 SU 5", "1 DE 5"}},
    {20, {"2 OF 5", "2 SUR 5", "2 VON 5", "2 SU 5", "2 DE 5"}},
    {21, {"3 OF 5", "3 SUR 5", "3 VON 5", "3 SU 5", "3 DE 5"}},
    {22, {"4 OF 5", "4 SUR 5", "4 VON 5", "4 SU 5", "4 DE 5"}},
    {23, {"5 OF 5", "5 SUR 5", "5 VON 5", "5 SU 5", "5 DE 5"}},
    {24, {"PAUSED", "PAUSE", "PAUSE", "PAUSA", "PAUSA"}},
    {25, {"CONTINUE", "CONTINUER", "WEITER", "CONTINUA", "CONTINUAR"}},
    {26, {"OPTIONS", "OPTIONS", "OPTIONEN", "OPZIONI", "OPCIONES"}},
    {27,
     {"END QUALIFYING", "FIN DES QUALIFICATIONS", "QUALIFIKATION BEENDEN", "FINE QUALIFICHE",
      "TERMINAR CLASIFICACION"}},
    {28,
     {"QUIT TIME TRIAL", "QUITTER LE CHRONO", "ZEITFAHREN VERLASSEN", "ESCI DALLA CRONO", "SALIR DE CRONO"}},
    {29,
     {"QUIT CHAMPIONSHIP", "QUITTER LE CHAMPIONNAT", "MEISTERSCHAFT VERLASSEN", "ESCI DAL CAMPIONATO",
      "SALIR DEL CAMPEONATO"}},
    {30, {"QUIT RACE", "QUITTER LA COURSE", "RENNEN VERLASSEN", "ESCI DALLA GARA", "SALIR DE LA CARRERA"}},
    {31, {"EFFECTS %d", "EFFETS %d", "EFFEKTE %d", "EFFETTI %d", "EFECTOS %d"}},
    {32, {"EFFECTS OFF", "EFFETS COUPES", "EFFEKTE AUS", "EFFETTI SPENTI", "EFECTOS APAGADOS"}},
    {33, {"MUSIC %d", "MUSIQUE %d", "MUSIK %d", "MUSICA %d", "MUSICA %d"}},
    {34, {"RACE MUSIC OFF", "MUSIQUE COUPEE", "RENNMUSIK AUS", "MUSICA SPENTA", "MUSICA APAGADA"}},
    {35, {"BACK", "RETOUR", "ZURUECK", "INDIETRO", "VOLVER"}},
    {36, {"YES", "OUI", "JA", "SI", "SI"}},
    {37, {"NO", "NON", "NEIN", "NO", "NO"}},
    {38, {"RACE AGAIN?", "ENCORE UNE COURSE?", "NOCH EIN RENNEN?", "ANCORA UNA GARA?", "OTRA CARRERA?"}},
    {40,
     {"FINISH %d OR BETTER", "FINIS %dE OU MIEUX", "PLATZ %d ODER BESSER", "ARRIVA %dO O MEGLIO",
      "ACABA %dO O MEJOR"}},
    {43,
     {"CHOOSE A SLOT", "CHOISISSEZ UN EMPLACEMENT", "PLATZ WAEHLEN", "SCEGLI UNO SLOT", "ELIGE UNA RANURA"}},
    {45,
     {"CHAMPIONSHIP SAVED", "CHAMPIONNAT SAUVEGARDE", "MEISTERSCHAFT GESPEICHERT", "CAMPIONATO SALVATO",
      "CAMPEONATO GUARDADO"}},
    {46,
     {"SAVE CHAMPIONSHIP?", "SAUVEGARDER?", "MEISTERSCHAFT SPEICHERN?", "SALVARE IL CAMPIONATO?",
      "GUARDAR CAMPEONATO?"}},
    {47,
     {"LINK RACE RESULTS", "RESULTATS EN RESEAU", "NETZRENNEN", "RISULTATI IN RETE", "RESULTADOS EN RED"}},
    {49, {"RACES %d AND %d", "COURSES %d ET %d", "RENNEN %d UND %d", "GARE %d E %d", "CARRERAS %d Y %d"}},
    {50, {"ROLLING START", "DEPART LANCE", "FLIEGENDER START", "PARTENZA LANCIATA", "SALIDA LANZADA"}},
    {51, {"PIT EXIT", "SORTIE DES STANDS", "BOXENAUSFAHRT", "USCITA BOX", "SALIDA DE BOXES"}},
    {52,
     {"QUALIFYING OVER", "QUALIFICATIONS FINIES", "QUALIFIKATION BEENDET", "QUALIFICHE FINITE",
      "CLASIFICACION ACABADA"}},
    {53,
     {"QUALIFYING RESULTS", "RESULTATS DES QUALIFICATIONS", "QUALIFIKATION", "RISULTATI QUALIFICHE",
      "RESULTADOS CLASIFICACION"}},
    {56, {"FIRST RACE RESULTS", "PREMIERE COURSE", "ERSTES RENNEN", "PRIMA GARA", "PRIMERA CARRERA"}},
    {57, {"SECOND RACE RESULTS", "DEUXIEME COURSE", "ZWEITES RENNEN", "SECONDA GARA", "SEGUNDA CARRERA"}},
    {58, {"CHAMPIONSHIP STANDINGS", "CLASSEMENT", "GESAMTWERTUNG", "CLASSIFICA", "CLASIFICACION"}},
    {62,
     {"%d POINTS NEEDED FROM THIS MEETING", "%d POINTS A PRENDRE ICI", "%d PUNKTE NOETIG HIER",
      "SERVONO %d PUNTI QUI", "FALTAN %d PUNTOS AQUI"}},
    {63,
     {"1 POINT NEEDED FROM THIS MEETING", "1 POINT A PRENDRE ICI", "1 PUNKT NOETIG HIER", "SERVE 1 PUNTO QUI",
      "FALTA 1 PUNTO AQUI"}},
    {64,
     {"%d POINTS NEEDED FROM THIS RACE", "%d POINTS A PRENDRE", "%d PUNKTE NOETIG", "SERVONO %d PUNTI",
      "FALTAN %d PUNTOS"}},
    {65,
     {"1 POINT NEEDED FROM THIS RACE", "1 POINT A PRENDRE", "1 PUNKT NOETIG", "SERVE 1 PUNTO",
      "FALTA 1 PUNTO"}},
    {68,
     {"%d %s RACE %d %d PTS", "%d %s COURSE %d %d PTS", "%d %s RENNEN %d %d PKT", "%d %s GARA %d %d PT",
      "%d %s CARRERA %d %d PTS"}},
    {76, {"DEMONSTRATION", "DEMONSTRATION", "VORFUEHRUNG", "DIMOSTRAZIONE", "DEMOSTRACION"}},
    {77, {"LENGTH", "LONGUEUR", "LAENGE", "LUNGHEZZA", "LONGITUD"}},
    {78, {"OPEN", "LIBRE", "OFFEN", "LIBERO", "LIBRE"}},
    {79, {"LAPS", "TOURS", "RUNDEN", "GIRI", "VUELTAS"}},
    {80, {"DISTANCE", "DISTANCE", "DISTANZ", "DISTANZA", "DISTANCIA"}},
    {81, {"LAP RECORD", "RECORD DU TOUR", "RUNDENREKORD", "RECORD SUL GIRO", "RECORD DE VUELTA"}},
    {82, {"RACE MUSIC ON", "MUSIQUE ACTIVE", "RENNMUSIK AN", "MUSICA ACCESA", "MUSICA ENCENDIDA"}},
    {83, {"%s RETIRES", "%s ABANDONNE", "%s GIBT AUF", "%s SI RITIRA", "%s ABANDONA"}},
    {84, {"SETTING", "REGLAGE", "EINSTELLUNG", "REGOLAZIONE", "AJUSTE"}},
    {85, {"LOW", "BAS", "NIEDRIG", "BASSO", "BAJO"}},
    {86, {"MEDIUM", "MOYEN", "MITTEL", "MEDIO", "MEDIO"}},
    {87, {"HIGH", "HAUT", "HOCH", "ALTO", "ALTO"}},
    {88, {"STUCK", "BLOQUE", "FESTGEFAHREN", "BLOCCATO", "ATASCADO"}},
    {91, {"OUT", "ABANDON", "AUS", "RITIRATO", "RETIRADO"}},
    {92, {"CANCEL", "ANNULER", "ABBRECHEN", "ANNULLA", "CANCELAR"}},
    {93, {"EMPTY", "VIDE", "LEER", "VUOTO", "VACIO"}},
    {94, {"PRESS RETURN", "APPUYEZ SUR ENTREE", "EINGABE DRUECKEN", "PREMI INVIO", "PULSA INTRO"}},
    {96, {"NOT SAVED", "NON SAUVEGARDE", "NICHT GESPEICHERT", "NON SALVATO", "NO GUARDADO"}},
    {97, {"READING SAVES", "LECTURE", "LESEN", "LETTURA", "LEYENDO"}},
    {98,
     {"STAGE %d COMPLETE", "ETAPE %d TERMINEE", "ETAPPE %d BEENDET", "TAPPA %d COMPLETATA",
      "ETAPA %d COMPLETADA"}},
    {99, {"WINS: %d", "VICTOIRES: %d", "SIEGE: %d", "VITTORIE: %d", "VICTORIAS: %d"}},
    {100,
     {"SECOND PLACES: %d", "DEUXIEMES PLACES: %d", "ZWEITE PLAETZE: %d", "SECONDI POSTI: %d",
      "SEGUNDOS PUESTOS: %d"}},
    {101,
     {"THIRD PLACES: %d", "TROISIEMES PLACES: %d", "DRITTE PLAETZE: %d", "TERZI POSTI: %d",
      "TERCEROS PUESTOS: %d"}},
    {102,
     {"NO REWARD THIS STAGE", "PAS DE PRIME A CETTE ETAPE", "KEINE PRAEMIE IN DIESER ETAPPE",
      "NESSUN PREMIO IN QUESTA TAPPA", "SIN PREMIO EN ESTA ETAPA"}},
    {103,
     {"STAGE %d: BRONZE REWARD", "ETAPE %d: PRIME DE BRONZE", "ETAPPE %d: BRONZEPRAEMIE",
      "TAPPA %d: PREMIO DI BRONZO", "ETAPA %d: PREMIO DE BRONCE"}},
    {104,
     {"STAGE %d: SILVER REWARD", "ETAPE %d: PRIME D'ARGENT", "ETAPPE %d: SILBERPRAEMIE",
      "TAPPA %d: PREMIO D'ARGENTO", "ETAPA %d: PREMIO DE PLATA"}},
    {105, {"OVERWRITE SLOT?", "ECRASER?", "UEBERSCHREIBEN?", "SOVRASCRIVERE?", "SOBRESCRIBIR?"}},
    {106, {"SAVING", "SAUVEGARDE", "SPEICHERN", "SALVATAGGIO", "GUARDANDO"}},
    {107,
     {"STAGE %d: GOLD REWARD", "ETAPE %d: PRIME D'OR", "ETAPPE %d: GOLDPRAEMIE", "TAPPA %d: PREMIO D'ORO",
      "ETAPA %d: PREMIO DE ORO"}},
    {108,
     {"MIRROR STAGE %d WON", "ETAPE MIROIR %d GAGNEE", "SPIEGELETAPPE %d GEWONNEN", "TAPPA SPECCHIO %d VINTA",
      "ETAPA ESPEJO %d GANADA"}},
    {109, {"CODE", "CODE", "CODE", "CODICE", "CODIGO"}},
    {110, {"OPENS A CAR", "OUVRE UNE VOITURE", "OEFFNET EIN AUTO", "APRE UN'AUTO", "ABRE UN COCHE"}},
    {111,
     {"OPENS A CIRCUIT", "OUVRE UN CIRCUIT", "OEFFNET EINE STRECKE", "APRE UN CIRCUITO", "ABRE UN CIRCUITO"}},
    {114, {"WAITING FOR", "EN ATTENTE DE", "WARTEN AUF", "IN ATTESA DI", "ESPERANDO A"}},
    {115, {"%s HAS LEFT", "%s EST PARTI", "%s IST WEG", "%s E USCITO", "%s SE HA IDO"}},
    {116, {"LINK LOST", "LIAISON PERDUE", "VERBINDUNG VERLOREN", "COLLEGAMENTO PERSO", "CONEXION PERDIDA"}},
    {118, {"HOST LOST", "HOTE PERDU", "HOST VERLOREN", "HOST PERSO", "ANFITRION PERDIDO"}},
    {121,
     {"YOU ARE THE HOST NOW", "VOUS ETES HOTE", "SIE SIND JETZT HOST", "SEI IL NUOVO HOST",
      "AHORA ERES ANFITRION"}},
    {122, {"HOST", "HOTE", "HOST", "HOST", "ANFITRION"}},
    {123,
     {"QUIT TIME TRIAL?", "QUITTER LE CHRONO?", "ZEITFAHREN VERLASSEN?", "USCIRE DALLA CRONO?",
      "SALIR DE CRONO?"}},
    {124, {"DID NOT FINISH", "NON CLASSE", "NICHT ANGEKOMMEN", "NON ARRIVATO", "NO TERMINA"}},
    {125,
     {"QUIT CHAMPIONSHIP?", "QUITTER LE CHAMPIONNAT?", "MEISTERSCHAFT VERLASSEN?", "USCIRE DAL CAMPIONATO?",
      "SALIR DEL CAMPEONATO?"}},
    {126, {"NAME", "NOM", "NAME", "NOME", "NOMBRE"}},
    {127, {"WINS", "VICTOIRES", "SIEGE", "VITTORIE", "VICTORIAS"}},
    {128, {"TIME", "TEMPS", "ZEIT", "TEMPO", "TIEMPO"}},
};

// These become the file names in the pack, and their order must match the wordings in kRaceText
// and the words in kFiller.
constexpr const char* kLanguages[5] = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"};
constexpr const char* kFiller[5] = {"TEXT", "TEXTE", "TEXT", "TESTO", "TEXTO"};

} // namespace

// Builds the text line by line from 0 to 129, so a line's position in the output is its number. A
// gap in the table must still yield a line, or the later ones would move up.
std::vector<uint8_t> SampleRaceText(int language) {
    // An unknown language falls back to English, which also keeps the array lookups below in
    // range.
    if (language < 0 || language > 4) language = 0;
    std::string text;
    for (int line = 0; line < 130; ++line) {
        const char* wording = nullptr;
        // The search runs through the whole table without stopping, so if a number were entered
        // twice the later entry would win.
        for (const RaceTextLine& l : kRaceText)
            if (l.line == line) wording = l.text[language];
        // The number is added to the filler only, and a worded line goes in exactly as the table
        // has it.
        text += wording ? std::string(wording) : std::string(kFiller[language]) + " " + std::to_string(line);
        text += "\r\n";
    }
    return {text.begin(), text.end()};
}

// Returns seven items, the two data files first and then the five texts in language order. The
// order of this list is the order handed to the pack writer.
std::vector<BfpItem> SampleConfigItems() {
    std::vector<BfpItem> items = {{"AIBIN.DAT", EncodeAiBin(SampleAiBin())},
                                  {"QUALTIME.DAT", SampleQualifyingTimes()}};
    // One index picks both the name and the text, so language 2 gives GERMAN.TXT with the German
    // wording.
    for (int language = 0; language < 5; ++language)
        items.push_back({std::string(kLanguages[language]) + ".TXT", SampleRaceText(language)});
    return items;
}

int WriteSamplePacks(const std::string& root) {
    // Read whole at every race load: the computer drivers' data, the qualifying base times and the
    // in-race texts of the five languages, in that order.
    return WriteBfpPack(root, "cd/DATA/CONFIG.BFP", SampleConfigItems());
}
