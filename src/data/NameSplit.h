#pragma once
// The one vocabulary for splitting a person's name held in one field: the
// answer of the name-split question when old data is converted, and the
// layouts of the settings' NameLayout (0 to 2).

namespace rdesk {

// Ways of splitting a stored name into family and given name (the values are
// those stored in the settings).
enum TNameSplitChoice : int {
    nsVornameNachname = 0,  // "Vorname Nachname"
    nsNachnameVorname = 1,  // "Nachname Vorname"
    nsNachnameKommaVorname = 2, // "Nachname, Vorname"
    nsNichtTeilen = 3,      // "Namen nicht teilen"
};

} // namespace rdesk
