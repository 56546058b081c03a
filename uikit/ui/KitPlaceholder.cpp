// Replaced by the kit as it lands.
