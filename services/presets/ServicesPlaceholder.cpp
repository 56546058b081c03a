// Replaced by the services as they land.
