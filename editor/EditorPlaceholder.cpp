// Replaced by the editor as it lands.
