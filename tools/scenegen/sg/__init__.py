"""Builders for the carpark content files (scenes, prefabs, build lists)."""
