"""The spaces of groundlab's environment: gymnasium's Box where gymnasium
can be imported, else this small Box with the same attributes and methods
that the environment's users reach for (low, high, shape, dtype, sample,
contains, seed)."""

import numpy as np

try:
    from gymnasium.spaces import Box as _GymnasiumBox
except ImportError:
    _GymnasiumBox = None


class Box:
    """A box of float values: low <= x <= high element by element; a bound
    may be infinite."""

    def __init__(self, low, high, shape=None, dtype=np.float64, seed=None):
        self.dtype = np.dtype(dtype)
        if shape is None:
            shape = np.shape(low) if np.ndim(low) else np.shape(high)
        self.shape = tuple(int(n) for n in shape)
        self.low = np.broadcast_to(np.asarray(low, dtype=self.dtype), self.shape).copy()
        self.high = np.broadcast_to(np.asarray(high, dtype=self.dtype), self.shape).copy()
        if np.any(self.low > self.high):
            raise ValueError("a Box's low bound lies above its high bound")
        self.seed(seed)

    def seed(self, seed=None):
        """Seeds sample(); gives the seed as a list, as gymnasium does."""
        self.np_random = np.random.default_rng(seed)
        return [seed]

    def sample(self):
        """A value of the box: uniform where both bounds are finite, normal
        where none is, shifted exponential where one is (as gymnasium)."""
        low_open, high_open = np.isinf(self.low), np.isinf(self.high)
        x = np.empty(self.shape, dtype=self.dtype)
        both = ~low_open & ~high_open
        x[both] = self.np_random.uniform(self.low[both], self.high[both])
        none = low_open & high_open
        x[none] = self.np_random.normal(size=int(none.sum()))
        above = ~low_open & high_open
        x[above] = self.low[above] + self.np_random.exponential(size=int(above.sum()))
        below = low_open & ~high_open
        x[below] = self.high[below] - self.np_random.exponential(size=int(below.sum()))
        return x

    def contains(self, x):
        """Whether x has the box's shape, a dtype that casts to its own, and
        every value within the bounds."""
        if not isinstance(x, np.ndarray):
            try:
                x = np.asarray(x, dtype=self.dtype)
            except (TypeError, ValueError):
                return False
        return bool(
            x.shape == self.shape
            and np.can_cast(x.dtype, self.dtype)
            and np.all(x >= self.low)
            and np.all(x <= self.high)
        )

    __contains__ = contains

    def __repr__(self):
        return f"Box({self.low}, {self.high}, {self.shape}, {self.dtype})"

    def __eq__(self, other):
        return (
            isinstance(other, Box)
            and self.shape == other.shape
            and self.dtype == other.dtype
            and np.array_equal(self.low, other.low)
            and np.array_equal(self.high, other.high)
        )


def box(low, high, seed=None):
    """A float64 box over the bounds: gymnasium's where it is there."""
    low = np.asarray(low, dtype=np.float64)
    high = np.asarray(high, dtype=np.float64)
    if _GymnasiumBox is not None:
        return _GymnasiumBox(low=low, high=high, dtype=np.float64, seed=seed)
    return Box(low, high, dtype=np.float64, seed=seed)
