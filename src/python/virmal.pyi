"""Virmal from Python: generate, load, step, read and edit a world of warring
city-states, take its events as data, run sweeps into pandas.

Indices count from 0 as in NumPy; the fields hold the dump's values
(cap_row and cap_col count from 1)."""
from typing import Iterator, Literal, Mapping, Sequence, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

FieldName = Literal["row", "col", "name", "is_capital", "cap_row", "cap_col", "fortress", "warriors", "gold",
                    "food", "gold_rate", "food_rate", "color_r", "color_g", "color_b", "tax_rate", "size"]
EventKindName = Literal["occupations", "sieges", "field_battles", "victories", "sieges_held", "battles_lost",
                        "falls", "revolts", "leader_changes"]


class CityDict(TypedDict):
    row: int  # from 1, as the dump writes it
    col: int  # from 1
    name: str
    is_capital: bool
    cap_row: int  # from 1
    cap_col: int  # from 1
    fortress: int
    warriors: int
    gold: int
    food: int
    gold_rate: int
    food_rate: int
    color_r: int
    color_g: int
    color_b: int
    tax_rate: int
    size: int


class StateRecord(TypedDict):
    capital: tuple[int, int]  # row, col from 0
    name: str
    size: int
    color: tuple[int, int, int]


class _EventBase(TypedDict):
    tick: int
    kind: EventKindName
    state: str
    other: str


class Event(_EventBase, total=False):
    row: int  # from 0
    col: int  # from 0
    capital: bool
    attackers: int
    defenders: int
    fortress: int
    kills: list[tuple[int, int]]


class Events(Sequence[Event]):
    """The events of the ticks a step ran: a sequence of dicts, each made when read."""
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Event: ...
    @overload
    def __getitem__(self, index: slice) -> list[Event]: ...
    def __iter__(self) -> Iterator[Event]: ...
    def __eq__(self, other: object) -> bool: ...
    def to_list(self) -> list[Event]:
        """Every event as a dict, in a list."""
    def counts(self) -> dict[EventKindName, int]:
        """How many events of each kind, as the runs.csv columns count them."""


class Cells(Mapping[str, np.ndarray]):
    """The cities field by field: each field name of the dump's column line to
    a (rows, cols) array. Number fields are read-only views of the world (no
    copy; they follow the world as it steps); row, col and name are new arrays.
    Assigning a whole field is checked as the loader checks a dump."""
    def __getitem__(self, key: str) -> np.ndarray: ...
    def __setitem__(self, key: str, values: npt.ArrayLike) -> None: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, key: object) -> bool: ...
    def keys(self) -> list[str]: ...  # type: ignore[override]
    def items(self) -> list[tuple[str, np.ndarray]]: ...  # type: ignore[override]
    def values(self) -> list[np.ndarray]: ...  # type: ignore[override]


class World:
    """One world: its cities, its generator and its log."""
    def __init__(self, rows: int, cols: int, seed: int | None = None, threads: int | None = None) -> None:
        """A new world of rows x cols (1 to 200), as --rows/--cols/--seed make one; threads as --threads."""
    @staticmethod
    def load(path: str, threads: int | None = None) -> World:
        """The world in the dump at path (OSError: unreadable; ValueError: no valid dump)."""
    def save(self, path: str) -> None:
        """Writes the dump as --dump does, byte for byte."""
    def copy(self) -> World:
        """An independent world with the same cities, generator and threads, and no log."""
    def __copy__(self) -> World: ...
    def __deepcopy__(self, memo: object) -> World: ...
    @overload
    def step(self, n: int = 1, events: Literal[False] = False) -> int: ...
    @overload
    def step(self, n: int, events: Literal[True]) -> Events: ...
    @overload
    def step(self, n: int = 1, *, events: Literal[True]) -> Events: ...
    def run(self, max_ticks: int | None = None, progress: bool = False) -> int:
        """Runs to the end or the cap; returns the ticks run. Ctrl+C: KeyboardInterrupt between ticks."""
    def log_to(self, path: str | None, encoding: Literal["cp1251", "utf-8"] = "cp1251",
               eol: Literal["crlf", "lf"] = "crlf", ticks: bool = False) -> None:
        """Writes the event log from the next tick on, as --log does; None closes it."""
    @property
    def tick(self) -> int: ...
    @property
    def over(self) -> bool: ...
    @property
    def rng_state(self) -> int: ...
    @property
    def seed(self) -> int | None: ...
    @property
    def rows(self) -> int: ...
    @property
    def cols(self) -> int: ...
    @property
    def threads(self) -> int: ...
    @property
    def cells(self) -> Cells: ...
    def city(self, row: int, col: int) -> CityDict:
        """The city at row, col (from 0) as a dict of the dump's fields."""
    def states(self) -> list[StateRecord]:
        """One record per state: capital (from 0), name, size, color."""
    @property
    def leader(self) -> str: ...
    def set(self, r: int, c: int, /, **fields: int | str) -> None:
        """Changes fields of the city at row r, column c (from 0), checked as the loader checks them."""
    def picture(self, width: int = 1920, height: int = 1012,
                view: Literal["designed", "clear"] = "designed") -> npt.NDArray[np.uint8]:
        """The map as height x width x 3 uint8, drawn by the renderer of --png."""
    def _repr_png_(self) -> bytes: ...


@overload
def sweep(maps: Union[str, Sequence[Union[str, tuple[int, int]]]], seeds: Union[int, str, Sequence[Union[int, str]], range],
          ticks: int = 100000, jobs: int | None = None, series: Literal[False] = False,
          progress: bool = False) -> pd.DataFrame: ...
@overload
def sweep(maps: Union[str, Sequence[Union[str, tuple[int, int]]]], seeds: Union[int, str, Sequence[Union[int, str]], range],
          ticks: int = 100000, jobs: int | None = None, *, series: Literal[True],
          progress: bool = False) -> tuple[pd.DataFrame, pd.DataFrame]: ...
