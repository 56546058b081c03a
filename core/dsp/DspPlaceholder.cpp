// Replaced by the kernels as they land.
